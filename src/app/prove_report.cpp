#include "app/prove_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace lapdash {

namespace {

std::string Seconds(double time) {
  return time < 0.0 ? "-" : fmt::format("{:.1f}", time);
}

std::string Laps(const RaceRun& run) {
  std::string text = std::to_string(run.playerLaps) + ";";
  for (int laps : run.aiLaps)
    text += " " + std::to_string(laps);
  return text;
}

// A table cell: no bars or line breaks from a runner's name.
std::string Cell(std::string text) {
  for (char& c : text) {
    if (c == '|' || c == '\n' || c == '\r') c = ' ';
  }
  return text.empty() ? "-" : text;
}

}  // namespace

RaceRun ReadRaceRun(std::string_view summaryLine) {
  RaceRun run;
  const auto doc = nlohmann::json::parse(summaryLine, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("summary") ||
      !doc["summary"].is_object()) {
    run.error = "the run wrote no summary line";
    return run;
  }
  const nlohmann::json& race = doc["summary"].value("race", nlohmann::json());
  if (!race.is_object()) {
    run.error = "the scene is not a race (no RankManager)";
    return run;
  }
  try {
    run.ended = race.at("ended").get<bool>();
    run.end = race.at("end").get<std::string>();
    if (race.contains("time") && race["time"].is_number()) run.time = race["time"].get<double>();
    if (race.contains("winner") && race["winner"].is_string())
      run.winner = race["winner"].get<std::string>();
    run.playerWon = race.value("player", nlohmann::json()) == "won";
    for (const nlohmann::json& runner : race.at("runners")) {
      const int laps = runner.at("laps").get<int>();
      run.falls += runner.at("falls").get<int>();
      if (runner.at("player").get<bool>()) {
        run.playerLaps = laps;
      } else {
        run.aiLaps.push_back(laps);
      }
    }
  } catch (const nlohmann::json::exception&) {
    run = RaceRun();
    run.error = "the race summary lacks a field or has one of the wrong type";
    return run;
  }
  run.ok = true;
  return run;
}

Verdict Judge(const LevelProof& proof, const ProofRules& rules) {
  Verdict verdict;
  if (proof.seeds.empty()) {
    verdict.failures.push_back("no races");
    return verdict;
  }
  std::size_t aiCount = 0;
  std::vector<std::string> late;
  for (const SeedRuns& seed : proof.seeds) {
    for (const RaceRun* run : {&seed.autopilot, &seed.idle}) {
      if (!run->ok) {
        verdict.failures.push_back(fmt::format("seed {}: {}", seed.seed, run->error));
      }
      aiCount = std::max(aiCount, run->aiLaps.size());
    }
    if (seed.autopilot.ok &&
        !(seed.autopilot.ended && seed.autopilot.time <= rules.maxRaceSeconds)) {
      late.push_back(std::to_string(seed.seed));
    }
    if (seed.autopilot.ok && seed.autopilot.playerWon) ++verdict.autopilotWins;
    if (seed.idle.ok && seed.idle.playerWon) ++verdict.idleWins;
  }
  if (!late.empty()) {
    std::string seeds;
    for (const std::string& s : late)
      seeds += (seeds.empty() ? "" : ",") + s;
    verdict.failures.push_back(
        fmt::format("the autopilot's race did not end within {:.0f} s "
                    "(seeds {})",
                    rules.maxRaceSeconds, seeds));
  }
  const auto seedCount = static_cast<double>(proof.seeds.size());
  for (std::size_t ai = 0; ai < aiCount; ++ai) {
    int lapped = 0;
    for (const SeedRuns& seed : proof.seeds) {
      const auto laps = [ai](const RaceRun& run) {
        return ai < run.aiLaps.size() ? run.aiLaps[ai] : 0;
      };
      if (laps(seed.autopilot) >= 1 || laps(seed.idle) >= 1) ++lapped;
    }
    // A small slack, so that 9 of 10 meets a share of 0.9 exactly.
    if (static_cast<double>(lapped) + 1e-9 < rules.aiLapShare * seedCount) {
      verdict.failures.push_back(fmt::format("AI runner {} completed a lap in {} of {} seeds",
                                             ai + 1, lapped, proof.seeds.size()));
    }
  }
  if (verdict.autopilotWins == 0) verdict.failures.push_back("the autopilot never won");
  if (verdict.idleWins > 0) {
    verdict.failures.push_back(
        fmt::format("the never-tapping player won {} of {}", verdict.idleWins, proof.seeds.size()));
  }
  verdict.pass = verdict.failures.empty();
  return verdict;
}

std::string VerdictLine(const LevelProof& proof, const Verdict& verdict) {
  const std::size_t seeds = proof.seeds.size();
  if (verdict.pass) {
    return fmt::format("{}: pass (the autopilot won {} of {}, the never-tapping player {} of {})",
                       proof.level, verdict.autopilotWins, seeds, verdict.idleWins, seeds);
  }
  std::string reasons;
  for (const std::string& failure : verdict.failures)
    reasons += (reasons.empty() ? "" : "; ") + failure;
  return fmt::format("{}: FAIL: {}", proof.level, reasons);
}

std::string SummaryTable(const std::vector<LevelProof>& proofs,
                         const std::vector<Verdict>& verdicts) {
  std::string text =
      "| level | autopilot wins | never-tapping wins | longest autopilot race (s) | result |\n"
      "|---|---|---|---|---|\n";
  for (std::size_t i = 0; i < proofs.size() && i < verdicts.size(); ++i) {
    const LevelProof& proof = proofs[i];
    const Verdict& verdict = verdicts[i];
    double longest = -1.0;
    bool unended = false;
    for (const SeedRuns& seed : proof.seeds) {
      if (!seed.autopilot.ok) continue;
      unended = unended || !seed.autopilot.ended;
      longest = std::max(longest, seed.autopilot.time);
    }
    std::string reasons;
    for (const std::string& failure : verdict.failures)
      reasons += (reasons.empty() ? "" : "; ") + failure;
    text += fmt::format("| {} | {} of {} | {} of {} | {} | {} |\n", Cell(proof.level),
                        verdict.autopilotWins, proof.seeds.size(), verdict.idleWins,
                        proof.seeds.size(), unended ? "did not end" : Seconds(longest),
                        verdict.pass ? "pass" : Cell("FAIL: " + reasons));
  }
  return text;
}

std::string LevelReport(const LevelProof& proof, const Verdict& verdict) {
  std::string text = fmt::format("### {}\n\n", proof.level);
  text +=
      "| seed | autopilot: end | time (s) | winner | laps (player; AI) | falls | never tapping: "
      "end | time (s) | winner | laps (player; AI) |\n"
      "|---|---|---|---|---|---|---|---|---|---|\n";
  for (const SeedRuns& seed : proof.seeds) {
    const auto half = [](const RaceRun& run) {
      if (!run.ok) return fmt::format("{} | - | - | -", Cell(run.error));
      return fmt::format("{} | {} | {} | {}", Cell(run.end), Seconds(run.time), Cell(run.winner),
                         Laps(run));
    };
    const std::string falls = seed.autopilot.ok ? std::to_string(seed.autopilot.falls) : "-";
    text += fmt::format("| {} | {} | {} | {} |\n", seed.seed, half(seed.autopilot), falls,
                        half(seed.idle));
  }
  text += "\n" + VerdictLine(proof, verdict) + "\n";
  return text;
}

std::string ReplaceProofSection(const std::string& document, const std::string& section) {
  std::string body = section;
  if (!body.empty() && body.back() != '\n') body += '\n';
  const std::string begin = std::string(kProofBegin) + "\n";
  const std::string end = std::string(kProofEnd);
  std::size_t from = document.find(kProofBegin);
  const std::size_t to =
      from == std::string::npos ? std::string::npos : document.find(kProofEnd, from);
  // The section is the one the end marker closes: a stray begin marker above it stays text.
  if (to != std::string::npos) from = document.rfind(kProofBegin, to);
  if (to == std::string::npos) {
    std::string out = document;
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty()) out += '\n';
    return out + begin + body + end + "\n";
  }
  // The begin marker keeps its own line; the section runs up to the end marker.
  const std::string head = document.substr(0, from) + begin;
  return head + body + document.substr(to);
}

}  // namespace lapdash
