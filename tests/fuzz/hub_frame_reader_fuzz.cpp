// Feeds the frame reader a stream of chunks at chosen times: each record of
// the input is a gap in milliseconds (one byte), a length (one byte) and that
// many bytes. The reader must never crash, every frame it reports must be a
// valid one, and cutting a burst into chunks must not change what it yields:
// the same stream, each burst handed over as one chunk, reads the same.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "app/protocol/hub_frame_reader.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

struct Chunk {
  zentik::MonoTime at;
  std::vector<std::uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentik;
  std::vector<Chunk> chunks;
  MonoTime t{};
  std::size_t streamBytes = 0;
  for (std::size_t pos = 0; pos + 2 <= size;) {
    t += std::chrono::milliseconds(data[pos]);
    const std::size_t length = std::min<std::size_t>(data[pos + 1], size - pos - 2);
    chunks.push_back({t, std::vector<std::uint8_t>(data + pos + 2, data + pos + 2 + length)});
    streamBytes += length;
    pos += 2 + length;
  }

  std::vector<HubReadResult> asSent;
  HubFrameReader reader;
  for (const auto& c : chunks) {
    for (auto& r : reader.add(c.bytes, c.at)) asSent.push_back(r);
  }
  for (auto& r : reader.idle(t + hubFrameGap)) asSent.push_back(r);

  // The bursts whole: chunks no more than the gap apart joined, handed over
  // at the time of their last chunk, so that the gaps between bursts stay.
  std::vector<HubReadResult> whole;
  HubFrameReader wholeReader;
  std::vector<std::uint8_t> burst;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    burst.insert(burst.end(), chunks[i].bytes.begin(), chunks[i].bytes.end());
    if (i + 1 < chunks.size() && chunks[i + 1].at - chunks[i].at <= hubFrameGap) continue;
    for (auto& r : wholeReader.add(burst, chunks[i].at)) whole.push_back(r);
    burst.clear();
  }
  for (auto& r : wholeReader.idle(t + hubFrameGap)) whole.push_back(r);
  require(asSent == whole);

  std::size_t frames = 0;
  for (const auto& r : asSent) {
    if (const auto* read = std::get_if<HubFrameRead>(&r)) {
      ++frames;
      require(decodeHubFrame(encodeHubFrame(static_cast<std::uint32_t>(read->frame.count), read->frame.raw)) ==
              read->frame);
    }
  }
  require(frames * hubFrameSize <= streamBytes);
  return 0;
}
