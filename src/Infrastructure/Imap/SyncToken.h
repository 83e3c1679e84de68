#pragma once

// The sync-state string of a folder (TMailFolder::SyncToken): entries joined by "|",
// each either "key:value" (key trimmed and lower case, compared without regard to case)
// or a bare marker. Plain values are short texts without "|"; opaque server tokens are
// stored as URL-safe base64 of their UTF-8 bytes (RFC 4648 §5 alphabet, no padding),
// wrapped into lines of 76 characters by CR LF as in MIME (RFC 2045 §6.8).
//
// Pure functions; none of them throws.

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// The plain value of the first entry of AKey, untrimmed after the colon; empty when absent.
std::string SyncTokenValue(std::string_view AToken, std::string_view AKey);
// The decoded text of an encoded value; empty when absent or when it does not decode.
std::string SyncTokenDecodedValue(std::string_view AToken, std::string_view AKey);
// The token with AKey set to the trimmed plain value at the end; a blank value removes it.
std::string SetSyncTokenValue(std::string_view AToken, std::string_view AKey, std::string_view AValue);
// The token with AKey set to the encoded form of AValue; an empty value removes it.
std::string SetSyncTokenEncodedValue(std::string_view AToken, std::string_view AKey, std::string_view AValue);
// The token without any entry of AKey; blank entries are dropped, survivors trimmed.
std::string RemoveSyncTokenValue(std::string_view AToken, std::string_view AKey);

}
