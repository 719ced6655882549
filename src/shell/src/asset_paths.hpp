#pragma once
// Addresses of the local asset scheme. Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The scheme that serves the embedded assets; its pages are the application's local content.
inline constexpr std::string_view kAssetScheme = "vandik-app";
inline constexpr std::string_view kAssetOrigin = "vandik-app://localhost";

// The address of the asset at `path` ("index.html" or "/index.html"); nothing for an empty path.
std::optional<std::string> asset_address(std::string_view path);

// The asset key ("/index.html") that a request for `uri` names: only addresses on the asset
// origin count, the root stands for "/index.html", query and fragment are ignored.
std::optional<std::string> asset_key_for_uri(std::string_view uri);

// The media type served for an asset key, by its extension.
std::string_view asset_mime_type(std::string_view key);

}  // namespace shell
