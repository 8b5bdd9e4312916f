// The leak check runs when this process exits; ctest sees it fail if the
// check itself crashes. The test puts a thread-local block of a library loaded
// at run time where the sanitizer's guess would misread the allocator's own
// header as the block's bounds.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::uintptr_t page = 4096;
constexpr std::uintptr_t chunkHeader = 16;  // AddressSanitizer's, before each block
constexpr std::size_t blockSize = 32;       // the module's thread-local block

TEST(LeakCheckAtExit, AThreadLocalBlockSixteenBytesIntoAPageDoesNotCrashIt) {
  void* module = ::dlopen(ZENTIK_THREAD_LOCAL_MODULE, RTLD_NOW);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto touch = reinterpret_cast<char* (*)()>(::dlsym(module, "zentik_touch_thread_block"));
  ASSERT_NE(touch, nullptr);

  // Take blocks of the same size until the next one would start a page, so
  // that glibc's allocation of the thread-local block gets that one. Blocks
  // freed earlier come back first and anywhere; fresh ones come in address
  // order, so the guess is made only once two in a row lie side by side.
  constexpr std::uintptr_t stride = chunkHeader + blockSize;
  std::vector<void*> taken;
  taken.reserve(100000);
  std::uintptr_t previous = 0;
  for (std::size_t i = 0; i < taken.capacity(); ++i) {
    void* block = std::malloc(blockSize);
    taken.push_back(block);
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    if (at == previous + stride && (at + stride) % page == chunkHeader) break;
    previous = at;
  }
  const auto threadBlock = reinterpret_cast<std::uintptr_t>(touch());
  for (void* block : taken) std::free(block);

  EXPECT_EQ(threadBlock % page, chunkHeader) << "the block must sit where the guess goes wrong";
}

}  // namespace
