/*
 * Picks the eight named parts out of a parsed multipart body and checks them. A duplicate, a
 * missing part, a bad picture number or an over-long message or game ends the reading with a
 * one-line error. The JPEG is kept as a view, not copied.
 */
#include "service/site/upload_form.h"

#include <array>
#include <charconv>

namespace kestrava::service {
namespace {

// The order fixes the indexes used below: 0 resu is the user, 1 ssap the password, 3 fnum the
// number, and 4 through 7 message, game, version and picture.
constexpr std::array<std::string_view, 8> kPartNames = {"resu", "ssap", "fn",  "fnum",
                                                        "msg",  "game", "ver", "userfile"};
constexpr int kMaxPictureNumber = 99999;

}  // namespace

UploadFormResult ReadUploadForm(const std::vector<MultipartPart>& parts) {
  UploadFormResult result;
  // The pointers refer into parts, which must outlive this call; form.jpeg still views a part's
  // content after it returns.
  std::array<const MultipartPart*, kPartNames.size()> found{};
  for (const MultipartPart& part : parts) {
    for (std::size_t i = 0; i < kPartNames.size(); ++i) {
      if (part.name != kPartNames[i]) continue;
      // A repeated part is an error even when both copies agree, so no later part can silently
      // replace an earlier one.
      if (found[i] != nullptr) {
        result.error = "part \"" + std::string(kPartNames[i]) + "\" sent twice";
        return result;
      }
      found[i] = &part;
    }
  }
  for (std::size_t i = 0; i < kPartNames.size(); ++i) {
    if (found[i] == nullptr) {
      result.error = "missing part \"" + std::string(kPartNames[i]) + "\"";
      return result;
    }
  }
  UploadForm& form = result.form;
  form.user = std::string(found[0]->content);
  form.password = std::string(found[1]->content);
  const std::string_view number = found[3]->content;
  // from_chars takes no leading "+" or blank, and the end check rejects trailing text. So "00042"
  // reads as 42, "42x" is refused, and "-5" parses but fails the range check.
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), form.pictureNumber);
  if (error != std::errc() || end != number.data() + number.size() || form.pictureNumber < 0 ||
      form.pictureNumber > kMaxPictureNumber) {
    result.error = "part \"fnum\" is not a picture number";
    return result;
  }
  // Both limits count the bytes as sent, before MessageAsTyped has shortened any "&quot;".
  if (found[4]->content.size() > kMaxMessageBytes) {
    result.error = "message longer than 1000 bytes";
    return result;
  }
  if (found[5]->content.size() > kMaxGameBytes) {
    result.error = "game name longer than 200 bytes";
    return result;
  }
  form.message = std::string(found[4]->content);
  form.game = std::string(found[5]->content);
  form.version = std::string(found[6]->content);
  // body is not set here, so the caller must keep the bytes behind the parts alive for as long as
  // jpeg is used.
  form.jpeg = found[7]->content;
  return result;
}

}  // namespace kestrava::service
