/* A library loaded at run time with a thread-local block of its own, which
   glibc allocates with malloc on first use in each thread. */
__thread char zentik_thread_block[32];

char* zentik_touch_thread_block(void) {
  zentik_thread_block[0] = 1;
  return zentik_thread_block;
}
