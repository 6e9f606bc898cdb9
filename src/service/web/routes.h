#pragma once

// The service's addresses and what answers them. Every request goes
// through Dispatch (the library's pre-routing hook), which answers it in
// full: the library's own routing by regular expressions and its body
// reading are never used, so a body is only read where one is wanted,
// within a cap, by the handler.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <httplib.h>

#include "service/site/cam_site.h"
#include "service/web/web_server.h"

namespace kestrava::service {

struct RouteSettings {
  std::filesystem::path dataFolder;  // holds gamelist.txt
  // The picture's 4 MiB and room for the other parts.
  std::size_t maxUploadBodyBytes = 4 * 1024 * 1024 + 64 * 1024;
  std::size_t maxFormBodyBytes = 8 * 1024;
  // Upload bodies being received at once, together.
  std::size_t maxBodiesInFlightBytes = 256 * 1024 * 1024;
};

class Routes {
 public:
  Routes(CamSite& site, RouteSettings settings);
  Routes(const Routes&) = delete;
  Routes& operator=(const Routes&) = delete;

  // Installs the handlers, the log and the headers every reply carries.
  void Install(WebServer& server);

 private:
  using Request = httplib::Request;
  using Response = httplib::Response;

  httplib::Server::HandlerResponse Dispatch(const Request& request, Response& response);
  void DispatchGet(const Request& request, Response& response);
  void CamAddress(std::string_view rest, const Request& request, Response& response);

  void SignIn(const Request& request, Response& response);
  void Upload(const Request& request, Response& response);
  void SignUp(const Request& request, Response& response);
  void GameList(Response& response);
  void Home(Response& response);
  void Cam(std::string_view name, Response& response);
  void CamState(std::string_view name, Response& response);
  void LatestPicture(std::string_view name, const Request& request, Response& response);
  void PastPicture(std::string_view name, std::string_view id, Response& response);

  // Reads a body of the given Content-Length within the caps; on refusal
  // fills the reply (closing the connection) and returns false.
  bool ReadBody(const Request& request, Response& response, std::size_t maxBytes,
                std::string& body);

  CamSite& site_;
  const RouteSettings settings_;
  std::atomic<std::size_t> bodiesInFlight_{0};
};

}  // namespace kestrava::service
