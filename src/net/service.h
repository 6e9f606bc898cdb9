#pragma once

// The web service as the broadcast cycle uses it: the login (also the
// account check) and the picture upload. ServiceClient implements it over
// the main window's HTTP client; tests of the cycle use fakes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrava::net {

// Everything one upload sends, taken from the window at the moment of the
// tick.
struct UploadRequest {
  std::string user;      // credential form
  std::string password;  // credential form
  int pictureNumber = 1;
  std::string message;   // as typed; the service filters it
  std::string gameName;  // display name of the selected game
  std::string version;   // version text
  std::shared_ptr<const std::vector<std::uint8_t>> jpeg;
};

class Service {
 public:
  virtual ~Service() = default;
  // GET of the login address; returns the reply body unchanged.
  virtual std::string Login(const std::string& user, const std::string& password,
                            const std::string& version) = 0;
  // Closes the client's connection; harmless when none is open.
  virtual void Disconnect() = 0;
  // POSTs the upload, writes the reply to "log.txt" and returns it.
  virtual std::string UploadCapture(const UploadRequest& request) = 0;
  // The service's home page address.
  virtual std::string HomePage() const = 0;
};

}  // namespace kestrava::net
