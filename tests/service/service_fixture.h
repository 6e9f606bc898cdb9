#pragma once

// A data folder of the test's own and the real service started on it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service_process.h"
#include "support/work_dir.h"
#include "upload_body.h"

namespace kestrava::service::test {

class ServiceFixture : public testing::Test {
 protected:
  std::filesystem::path Data() const { return work_.Path() / "data"; }

  // Creates an account with the program's add-user command.
  void AddUser(const std::string& name, const std::string& password) {
    const CommandResult result =
        RunService({"add-user", name, "--data", Data().string()}, password + "\n");
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // A few threads are plenty here and keep sanitizer builds light.
  void Start(std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--threads", "16"});
    service_ = std::make_unique<ServiceProcess>(Data(), extra);
  }

  ServiceProcess& Service() { return *service_; }

  httplib::Result Get(const std::string& path, const httplib::Headers& headers = {}) {
    return service_->Client().Get(path, headers);
  }

  std::string SignIn(const std::string& query) {
    const auto reply = Get("/camlogin.php?" + query);
    return reply ? reply->body : "(no reply)";
  }

  httplib::Result Upload(const UploadFields& fields) {
    return service_->Client().Post("/users/upload.php", UploadBody(fields), UploadContentType());
  }

  testsupport::WorkDir work_{"kestrava-service"};
  std::unique_ptr<ServiceProcess> service_;
};

}  // namespace kestrava::service::test
