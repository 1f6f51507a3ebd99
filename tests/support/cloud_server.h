// One real lapdash-server for a suite of cloud-client tests (started in SetUpTestSuite, on an
// ephemeral loopback port, with an admin credential), provider credentials for new accounts
// through the server's own sign-in flow, and admin writes for the data a test needs there.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/net/curl_http_client.h"
#include "platform/services/cloud_auth.h"
#include "server/support/server_process.h"
#include "server/support/sign_in_client.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

inline constexpr const char* kCloudAdmin = "admin-credential-of-the-cloud-tests";

class CloudServer {
 public:
  // Starts the server on a fresh folder named after prefix; null with error when it did not.
  static std::unique_ptr<CloudServer> Start(const std::string& prefix, std::string& error,
                                            std::vector<std::string> extra = {}) {
    std::unique_ptr<CloudServer> server(new CloudServer(prefix));
    std::ofstream(server->folder_.Path() / "admin.key") << kCloudAdmin << "\n";
    extra.insert(extra.end(),
                 {"--admin-key-file", (server->folder_.Path() / "admin.key").string()});
    server->process_ = ServerProcess::Start(server->folder_.Path() / "data", extra, error);
    if (!server->process_) return nullptr;
    return server;
  }

  ServerProcess& Process() { return *process_; }
  std::string Url() const { return process_->Url(); }
  std::string AuthUrl() const { return process_->Url() + "/auth/v1"; }

  // A provider ID token and its nonce for a new account (a fresh e-mail address each call),
  // not yet used to sign in; empty with error when a step failed.
  ProviderCredential NewCredential(std::string& error, const std::string& name = "Ada Runner") {
    static std::atomic<int> counter{0};
    const std::string email = "runner" + std::to_string(++counter) + "@example.com";
    return CredentialFor(name, email, error);
  }

  // The same for the account of this e-mail address (made when new).
  ProviderCredential CredentialFor(const std::string& name, const std::string& email,
                                   std::string& error) {
    const AuthorizeRequest request = MakeAuthorizeRequest();
    const std::string code =
        ObtainCode(process_->Host(), process_->Port(), request, name, email, error);
    if (code.empty()) return {};
    const StepAnswer token = PostToken(process_->Host(), process_->Port(), code,
                                       request.redirectUri, request.clientId, request.codeVerifier);
    const auto body = nlohmann::json::parse(token.body, nullptr, false);
    if (token.status != 200 || !body.is_object() || !body.contains("id_token")) {
      error = "token step: HTTP " + std::to_string(token.status) + " " + token.body;
      return {};
    }
    return ProviderCredential{body["id_token"].get<std::string>(), request.nonce};
  }

  // PUT of json at path ("/CONSTANTS") with the admin credential; the HTTP status.
  int AdminPut(const std::string& path, const std::string& json) const {
    return AdminCall("PUT", path, json).status;
  }
  // GET of path with the admin credential or a player's session token.
  HttpResponse Get(const std::string& path, const std::string& token) const {
    HttpRequest request;
    request.url = process_->Url() + path + ".json";
    request.headers = {{"Authorization", "Bearer " + token}};
    request.timeoutSeconds = 10;
    return SendAndWait(request);
  }
  // PUT of json at path with a player's session token; the HTTP status.
  int Put(const std::string& path, const std::string& json, const std::string& token) const {
    HttpRequest request;
    request.method = "PUT";
    request.url = process_->Url() + path + ".json";
    request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    request.body = json;
    request.timeoutSeconds = 10;
    return SendAndWait(request).status;
  }

 private:
  explicit CloudServer(const std::string& prefix) : folder_(prefix) {}

  HttpResponse AdminCall(const std::string& method, const std::string& path,
                         const std::string& json) const {
    HttpRequest request;
    request.method = method;
    request.url = process_->Url() + path + ".json";
    request.headers = {{"Authorization", std::string("Bearer ") + kCloudAdmin},
                       {"Content-Type", "application/json"}};
    request.body = json;
    request.timeoutSeconds = 10;
    return SendAndWait(request);
  }

  TempFolder folder_;
  std::unique_ptr<ServerProcess> process_;
};

// Waits (up to seconds) for a task to end; whether it did.
template <typename T>
::testing::AssertionResult Ends(const Task<T>& task, double seconds = 10) {
  if (task.WaitFor(seconds)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the task did not end within " << seconds << " s";
}

// A test suite whose tests share one real server, started in a data folder named after the
// derived suite's kServerFolder: class MyTest : public CloudServerSuite<MyTest> {...}.
template <typename Suite>
class CloudServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    server_ = CloudServer::Start(Suite::kServerFolder, error).release();
    ASSERT_TRUE(server_) << error;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static inline CloudServer* server_ = nullptr;
};

}  // namespace lapdash::testing
