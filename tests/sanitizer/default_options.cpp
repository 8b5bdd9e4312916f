// Linked into the sanitizer build's programs only.
//
// To find the thread-local blocks of libraries loaded at run time (Qt's
// plugins, our module), the sanitizer follows __tls_get_addr and guesses where
// each block lies. A block that starts 16 bytes into a page is taken to follow
// a glibc header, and those 16 bytes are read as the block's start and size.
// Under AddressSanitizer's allocator they are its own chunk header, and one
// small block in 256 starts there; the leak check at exit then scans a range
// that does not exist and crashes ("Tracer caught signal 11"). Which block
// lands there depends on the heap's layout, so a test crashes on one machine
// every time and never on another. Without the guess these blocks are not
// roots of the leak check; nothing of ours keeps memory only in one.

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
