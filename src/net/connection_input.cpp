#include "net/connection_input.h"

#include <algorithm>

#include "net/net_errors.h"

namespace kestrava::net {

ByteSource::~ByteSource() = default;

ConnectionInput::ConnectionInput(ByteSource& source, std::size_t recvBufferSize, int readTimeoutMs)
    : source_(source),
      recv_size_(std::max<std::size_t>(recvBufferSize, 1)),
      read_timeout_ms_(readTimeoutMs) {}

bool ConnectionInput::Fill() {
  if (closed_) return false;
  // Consumed bytes are dropped before the buffer grows, so it never holds
  // more than one line (or one receive) beyond what is still needed.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + recv_size_);
  std::size_t got = 0;
  try {
    got = source_.Receive(buffer_.data() + old, recv_size_, read_timeout_ms_, old > 0);
  } catch (...) {
    buffer_.resize(old);
    throw;
  }
  buffer_.resize(old + got);
  if (got == 0) closed_ = true;
  return got > 0;
}

void ConnectionInput::Consume(std::size_t count) {
  start_ += count;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
}

std::optional<std::string> ConnectionInput::ReadLine(std::size_t maxLength) {
  std::size_t searched = start_;
  for (;;) {
    const std::size_t lf = buffer_.find('\n', searched);
    if (lf != std::string::npos) {
      std::size_t end = lf;
      if (end > start_ && buffer_[end - 1] == '\r') --end;
      if (end - start_ > maxLength) throw LineTooLong();
      std::string line = buffer_.substr(start_, end - start_);
      Consume(lf + 1 - start_);
      return line;
    }
    // One more byte may still be the CR of the line end.
    if (Buffered() > maxLength + 1) throw LineTooLong();
    searched = buffer_.size() - start_;
    if (!Fill()) {
      Consume(Buffered());
      return std::nullopt;
    }
    searched += start_;  // Fill() moves the unconsumed bytes to the front
  }
}

std::size_t ConnectionInput::ReadBytes(std::size_t count, std::string& out) {
  std::size_t done = 0;
  while (done < count) {
    if (Buffered() == 0 && !Fill()) break;
    const std::size_t take = std::min(count - done, Buffered());
    out.append(buffer_, start_, take);
    Consume(take);
    done += take;
  }
  return done;
}

void ConnectionInput::ReadToClose(std::string& out, std::size_t maxSize) {
  for (;;) {
    if (out.size() + Buffered() > maxSize) throw ResponseTooLarge();
    out.append(buffer_, start_, Buffered());
    Consume(Buffered());
    if (!Fill()) return;
  }
}

}  // namespace kestrava::net
