// The client of the backend's realtime database (lapdash-server's REST on /PATH.json, see
// docs/backend/database.md): a read is a GET, a write a PUT of the node's whole value, each
// with the signed-in user's session token as `Authorization: Bearer` (none when nobody is
// signed in: the rules then decide, and refuse the player's nodes with 401).
#pragma once

#include <functional>
#include <string>

#include "platform/services/cloud_database.h"
#include "platform/services/http_client.h"

namespace lapdash {

class CloudAuth;
class CurlTaskHttpClient;

struct CloudDatabaseOptions {
  double requestTimeoutSeconds = 20;  // each read and write, connecting included
};

// Tasks end on the HTTP client's worker thread (or at once on the caller's: a broken
// reference, nobody to send to); thread-safe. auth and http must outlive the client and the
// ends of its tasks.
class HttpCloudDatabase : public CloudDatabase {
 public:
  // databaseUrl: the database's base (ServiceSettings::databaseUrl), paths are appended.
  HttpCloudDatabase(std::string databaseUrl, CloudAuth& auth, CurlTaskHttpClient& http,
                    CloudDatabaseOptions options = {});

  Task<DataSnapshot> Read(const std::vector<std::string>& keys) override;
  Task<NoResult> Write(const std::vector<std::string>& keys, const std::string& json) override;

 private:
  // The node's address: each key percent-encoded past the unreserved characters, then ".json".
  std::string UrlOf(const std::vector<std::string>& keys) const;
  // Sends request once the session token is known; answer gets the HTTP answer, or the line
  // why none could be had (canceled: the request was aborted or the client closed).
  void Send(
      HttpRequest request,
      std::function<void(const HttpResponse* response, const std::string& error, bool canceled)>
          answer);

  std::string databaseUrl_;
  CloudAuth* auth_;
  CurlTaskHttpClient* http_;
  CloudDatabaseOptions options_;
};

}  // namespace lapdash
