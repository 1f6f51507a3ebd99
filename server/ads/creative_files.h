// The creatives folder (DATA/ads/creatives): filled from the shipped pictures when they are
// missing, and read by name, where only plain names can be asked for.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lapdash::server::ads {

// Whether name can be a creative's picture: 1 to 64 of a-z 0-9 -, then ".png". No such name
// can leave the folder.
bool IsCreativeFileName(std::string_view name);

// Copies every picture of from (named as above) that to lacks, making to when missing; a
// picture already in to is kept as it is (the operator may have replaced it). A missing from
// copies nothing. False with error set to one line when to cannot be made or a copy fails.
bool InstallCreatives(const std::filesystem::path& from, const std::filesystem::path& to,
                      std::string& error);

// The bytes of the picture name in folder; false when the name is not a creative's or there is
// no such file.
bool ReadCreativeFile(const std::filesystem::path& folder, std::string_view name,
                      std::string& bytes);

}  // namespace lapdash::server::ads
