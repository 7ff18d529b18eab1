#!/usr/bin/env bash
# Rebuilds the real-text fixtures of the spelling tests from the CC0 1.0
# legal code that Debian's base-files package ships in
# /usr/share/common-licenses/CC0-1.0 (Creative Commons dedicates the text of
# its legal code to the public domain):
#   tests/spelling/data/cc0-legal-code.txt    a copy of the text
#   tests/spelling/data/cc0-frequencies.txt   word <tab> occurrences
#   tests/spelling/data/cc0-bigrams.txt       word word occurrences
# Words are runs of ASCII letters, digits, ' _ - [ ], as the index splits
# text; a bigram is two words that follow each other on one line. Lists are
# ordered by count (highest first), then by word in byte order.
set -euo pipefail
export LC_ALL=C

source_text=${1:-/usr/share/common-licenses/CC0-1.0}
data="$(cd "$(dirname "$0")/.." && pwd)/tests/spelling/data"
mkdir -p "$data"

cp "$source_text" "$data/cc0-legal-code.txt"

awk -v freq="$data/cc0-frequencies.unsorted" -v pairs="$data/cc0-bigrams.unsorted" '
{
  line = $0; prev = ""
  while (match(line, /[][A-Za-z0-9_'\''-]+/)) {
    word = substr(line, RSTART, RLENGTH)
    line = substr(line, RSTART + RLENGTH)
    count[word]++
    if (prev != "") pair[prev " " word]++
    prev = word
  }
}
END {
  for (w in count) printf "%s\t%d\n", w, count[w] > freq
  for (p in pair) printf "%s %d\n", p, pair[p] > pairs
}' "$data/cc0-legal-code.txt"

sort -t "$(printf '\t')" -k2,2nr -k1,1 "$data/cc0-frequencies.unsorted" > "$data/cc0-frequencies.txt"
sort -k3,3nr -k1,2 "$data/cc0-bigrams.unsorted" > "$data/cc0-bigrams.txt"
rm "$data/cc0-frequencies.unsorted" "$data/cc0-bigrams.unsorted"
