#pragma once
// What the service reads of a backup document: the game's backup is the Base64 text of a small JSON
// object whose "score" is the coin balance it gives back when restored. The service keeps the text as
// it came and looks inside only to compare one backup of an account with another.
#include <optional>
#include <string>

namespace service {

// The "score" of the document in BASE64; nothing when the text is not Base64 of a JSON object with a
// finite numeric "score".
std::optional<double> backupScore(const std::string& base64);

}  // namespace service
