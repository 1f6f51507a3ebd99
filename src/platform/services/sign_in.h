// The player's account on a sign-in provider.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lapdash {

// A signed-in player.
struct SignedInPlayer {
  std::string id;    // the provider's stable id of the player
  std::string name;  // the name to show
};

// Signs the player in and out.
class SignIn {
 public:
  // Called once with the player, or with none and the one-line reason.
  using Done =
      std::function<void(const std::optional<SignedInPlayer>& player, const std::string& error)>;
  virtual ~SignIn() = default;
  // The player signed in now, or none.
  virtual std::optional<SignedInPlayer> Player() const = 0;
  // Starts signing in; done is called exactly once on the main thread, possibly before this
  // returns.
  virtual void Begin(Done done) = 0;
  // Signs the player out (no change when nobody is signed in).
  virtual void SignOut() = 0;
};

// No provider: nobody is ever signed in, and signing in fails at once.
class NullSignIn : public SignIn {
 public:
  std::optional<SignedInPlayer> Player() const override { return std::nullopt; }
  void Begin(Done done) override;
  void SignOut() override {}
};

}  // namespace lapdash
