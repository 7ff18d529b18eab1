// Lines that libraries print on the C stderr stream themselves (libpng's
// errors, which Qt's PNG decoder leaves to libpng; fontconfig's) kept off
// standard error: the command says in its own line what failed. std::cerr,
// the program's stream, keeps writing to descriptor 2 directly.
#pragma once

namespace veltrio::cli {

// Points the C stderr stream through the filter, which writes to descriptor
// 2; left as it is when the stream cannot be made. The start of a line that
// may still be a library's is held back until its end shows which it is, and
// written out when the stream is closed, at exit and on abort.
void filterLibraryLines();

}  // namespace veltrio::cli
