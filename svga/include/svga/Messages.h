#pragma once
// The SVGA movie messages and what protobuf's C++ classes lack of them.
//
// The classes are generated from svga.proto (package com.opensource.svga) and reached here by
// their plain names: Svga::MovieEntity, Svga::ShapeEntity, ... Their nested messages and enums
// are scoped in them (ShapeEntity::ShapeStyle, ShapeEntity::ShapeType). The generated code gives
// parse, serialize, size, merge, copy, unknown-field keeping, open enums and the oneof case;
// this header adds, once and over reflection for every message of the file:
//   Equals    value equality: floats by bit pattern, then every field, repeated fields and the
//             map element by element (the map by key), the oneof case, the unknown fields;
//   Hash      consistent with Equals;
//   ToString  the protobuf library's JSON text of the message.
//
// Messages are plain values: any thread, one thread at a time per message.

#include <cstddef>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "svga.pb.h"

namespace Svga {

using MovieParams = com::opensource::svga::MovieParams;
using SpriteEntity = com::opensource::svga::SpriteEntity;
using AudioEntity = com::opensource::svga::AudioEntity;
using Layout = com::opensource::svga::Layout;
using Transform = com::opensource::svga::Transform;
using ShapeEntity = com::opensource::svga::ShapeEntity;
using FrameEntity = com::opensource::svga::FrameEntity;
using MovieEntity = com::opensource::svga::MovieEntity;

// The holder of the schema's file descriptor.
struct SvgaReflection {
    // The descriptor of "svga.proto": its 8 top-level messages in schema order.
    static const google::protobuf::FileDescriptor* Descriptor();
};

// True when both are the same kind of message with equal contents (see above). Messages of
// different kinds are never equal.
bool Equals(const google::protobuf::Message& a, const google::protobuf::Message& b);

// A hash of the contents: equal messages hash equal.
std::size_t Hash(const google::protobuf::Message& message);

// The message as the protobuf library's JSON text (fields at their default left out).
std::string ToString(const google::protobuf::Message& message);

}  // namespace Svga
