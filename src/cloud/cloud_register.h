// Registers the account subsystem's kinds by name: Singleton, FBDatabaseManager (with its
// records as fields), FBAuthManager (its panels as fields, its button operations) and the
// TaskSituation enumeration.
#pragma once

namespace lapdash {

void RegisterCloudKinds();

}  // namespace lapdash
