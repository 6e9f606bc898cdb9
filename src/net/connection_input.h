#pragma once

// The input side of a connection: a buffer of received bytes not yet
// consumed, filled from a byte source, read as lines or as counted bytes.

#include <cstddef>
#include <optional>
#include <string>

namespace kestrava::net {

class ByteSource {
 public:
  virtual ~ByteSource();
  // Receives at most max bytes into dest and returns how many; 0 means the
  // peer has closed. limitMs 0 waits without limit, else a wait of that many
  // ms without data raises ReadTimeout. bytesWaiting says whether the
  // caller still holds unconsumed bytes.
  virtual std::size_t Receive(char* dest, std::size_t max, int limitMs, bool bytesWaiting) = 0;
};

class ConnectionInput {
 public:
  ConnectionInput(ByteSource& source, std::size_t recvBufferSize, int readTimeoutMs);

  // The limit on every wait for data from now on, in ms (0: none).
  void SetReadTimeout(int ms) { read_timeout_ms_ = ms; }
  int ReadTimeoutMs() const { return read_timeout_ms_; }

  // The next line without its LF and a CR right before it. nullopt when the
  // peer closed before a whole line came; the partial line is dropped.
  // Raises LineTooLong for a line longer than maxLength.
  std::optional<std::string> ReadLine(std::size_t maxLength);

  // Appends count bytes to out, or fewer when the peer closes first; returns
  // how many were appended.
  std::size_t ReadBytes(std::size_t count, std::string& out);

  // Appends everything up to the peer's close to out. Raises
  // ResponseTooLarge as soon as out would grow beyond maxSize.
  void ReadToClose(std::string& out, std::size_t maxSize);

  // The peer's close has been seen.
  bool PeerClosed() const { return closed_; }
  // Received bytes not yet consumed.
  std::size_t Buffered() const { return buffer_.size() - start_; }

 private:
  // Receives once; false when the peer has closed.
  bool Fill();
  void Consume(std::size_t count);

  ByteSource& source_;
  std::size_t recv_size_;
  int read_timeout_ms_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool closed_ = false;
};

}  // namespace kestrava::net
