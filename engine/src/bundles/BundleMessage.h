#pragma once
// Between the bundle's protobuf message (engine/proto/bundle.proto) and the plain data of
// BundleFormat.h, with the format's checks; shared by the bundle file reader and writer and the
// text source parser. Plain data: any thread.

#include <stdexcept>
#include <string>

#include "engine/bundles/BundleFormat.h"
#include "proto/bundle.pb.h"

namespace Engine::detail {

namespace pb = engine::bundle;

// Bytes or a text that break the format's rules; the text says which rule and where.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws FormatError for the named asset.
[[noreturn]] void FailAsset(const std::string& asset, const std::string& why);

// The asset a message holds; throws FormatError where it breaks the format's rules (no name, no
// kind, a matrix without 16 values, a mesh index out of range, ...). Leaves `size` at 0.
BundleAsset FromMessage(const pb::Asset& message);
// The message of an asset (the writer's checks come before).
void ToMessage(const BundleAsset& asset, pb::Asset* out);

// Puts the text in *error when error is given.
void SetError(std::string* error, std::string text);

}  // namespace Engine::detail
