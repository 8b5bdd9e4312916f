#include "app/protocol/hub_frame_reader.h"

#include <algorithm>

namespace zentik {

std::string toString(const HubReadResult& result) {
  if (const auto* read = std::get_if<HubFrameRead>(&result)) return "HubFrameRead(" + toString(read->frame) + ")";
  return "HubGarbageRead()";
}

std::vector<HubReadResult> HubFrameReader::add(std::span<const std::uint8_t> chunk, MonoTime time) {
  std::vector<HubReadResult> out;
  // A time before the last chunk gives a negative gap, which never closes.
  if (_lastChunkAt && time - *_lastChunkAt > hubFrameGap) _endBurst(out);
  _lastChunkAt = time;
  while (!chunk.empty()) {
    if (!_skipping) {
      chunk = _cut(chunk, out);
      continue;
    }
    const std::size_t drop = std::min(chunk.size(), hubGarbageLimit - _dropped);
    _dropped += drop;
    chunk = chunk.subspan(drop);
    // A device that never pauses would hold one burst open for ever and so
    // never be judged by its garbage: enough of it closes the burst, and the
    // next byte begins a new one.
    if (_dropped == hubGarbageLimit) _endBurst(out);
  }
  return out;
}

std::span<const std::uint8_t> HubFrameReader::_cut(std::span<const std::uint8_t> chunk,
                                                  std::vector<HubReadResult>& out) {
  // Complete the group begun by an earlier chunk, then cut whole groups
  // straight from the chunk; only a tail of under 8 bytes is kept.
  if (_pendingSize > 0) {
    const std::size_t fill = std::min(hubFrameSize - _pendingSize, chunk.size());
    std::copy_n(chunk.begin(), fill, _pending.begin() + _pendingSize);
    _pendingSize += fill;
    chunk = chunk.subspan(fill);
    if (_pendingSize < hubFrameSize) return {};
    _pendingSize = 0;
    if (!_takeGroup(_pending, out)) return chunk;
  }
  while (chunk.size() >= hubFrameSize) {
    const bool valid = _takeGroup(chunk.first(hubFrameSize), out);
    chunk = chunk.subspan(hubFrameSize);
    if (!valid) return chunk;
  }
  std::copy(chunk.begin(), chunk.end(), _pending.begin());
  _pendingSize = chunk.size();
  return {};
}

bool HubFrameReader::_takeGroup(std::span<const std::uint8_t> group, std::vector<HubReadResult>& out) {
  if (auto frame = decodeHubFrame(group)) {
    out.push_back(HubFrameRead{*frame});
    return true;
  }
  // The invalid group and everything behind it in this burst are dropped.
  _skipping = true;
  _dropped = hubFrameSize;
  _pendingSize = 0;
  return false;
}

std::vector<HubReadResult> HubFrameReader::idle(MonoTime now) {
  std::vector<HubReadResult> out;
  if (_lastChunkAt && now - *_lastChunkAt >= hubFrameGap) {
    _lastChunkAt.reset();
    _endBurst(out);
  }
  return out;
}

void HubFrameReader::reset() {
  _pendingSize = 0;
  _dropped = 0;
  _lastChunkAt.reset();
  _skipping = false;
}

void HubFrameReader::_endBurst(std::vector<HubReadResult>& out) {
  const bool hadGarbage = _skipping || _pendingSize > 0;
  _pendingSize = 0;
  _dropped = 0;
  _skipping = false;
  if (hadGarbage) out.push_back(HubGarbageRead{});
}

}  // namespace zentik
