// The outside services the game reaches through its engine: HTTP, the game's backend, sign-in,
// adverts, the settings that say where each service is, the cloud authentication service and
// realtime database, and the system's web browser. The start-up of the executable holds the
// implementations; headless runs and tests get the null ones, which answer honestly that
// nothing is there.
#pragma once

#include "platform/services/ad_network.h"
#include "platform/services/browser.h"
#include "platform/services/cloud_auth.h"
#include "platform/services/cloud_database.h"
#include "platform/services/game_backend.h"
#include "platform/services/http_client.h"
#include "platform/services/service_settings.h"
#include "platform/services/sign_in.h"

namespace lapdash {

// One run's services (not owned; each is never null).
struct Services {
  HttpClient* http;
  GameBackend* backend;
  SignIn* signIn;
  AdNetwork* ads;
  // Where the services are (addresses, client and advert unit ids); with the null services
  // every address is empty.
  const ServiceSettings* settings;
  // The cloud authentication service and the default cloud database (null ones offline).
  CloudAuth* auth;
  CloudDatabase* database;
  // The system's web browser (the null one records the addresses and opens nothing).
  Browser* browser;

  // The null services: no network, no server, nobody signed in, no advert filled, no browser.
  // They keep no state but the addresses the null browser was asked for, so every engine may
  // share them.
  static Services Null();
};

}  // namespace lapdash
