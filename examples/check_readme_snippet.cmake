# Fails unless the README's "Using the engine" program is readme_snippet.cpp
# without its opening comment.
#   cmake -DREADME=README.md -DSNIPPET=readme_snippet.cpp -P check_readme_snippet.cmake
file(READ ${README} readme)
string(FIND "${readme}" "## Using the engine" at)
string(SUBSTRING "${readme}" ${at} -1 readme)
string(FIND "${readme}" "```cpp\n" open)
math(EXPR open "${open} + 7")
string(SUBSTRING "${readme}" ${open} -1 readme)
string(FIND "${readme}" "```" close)
string(SUBSTRING "${readme}" 0 ${close} in_readme)

file(READ ${SNIPPET} program)
string(FIND "${program}" "#include" first)
string(SUBSTRING "${program}" ${first} -1 program)

if(NOT in_readme STREQUAL program)
  message(FATAL_ERROR "The README's \"Using the engine\" program differs from ${SNIPPET}")
endif()
