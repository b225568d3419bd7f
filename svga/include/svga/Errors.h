#pragma once
// The errors that reading and loading a movie hand to the caller. Each message says which step
// failed and why.

#include <stdexcept>
#include <string>

namespace Svga {

class SvgaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The deflate data cannot be inflated (damaged, cut short, or past the inflate limit), or the
// stream cannot be read.
class InflateError : public SvgaError {
public:
    using SvgaError::SvgaError;
};

// The inflated bytes are not a well-formed MovieEntity message.
class ParseError : public SvgaError {
public:
    using SvgaError::SvgaError;
};

// The movie has no params, so there is no stage size to build the view on.
class MissingParamsError : public SvgaError {
public:
    using SvgaError::SvgaError;
};

// A sprite names an image key that the movie's images do not hold.
class MissingImageKeyError : public SvgaError {
public:
    MissingImageKeyError(const std::string& key)
        : SvgaError("the movie has no image under the key \"" + key + "\""), _key(key) {}
    const std::string& key() const noexcept { return _key; }

private:
    std::string _key;
};

// The player cannot build a view: it has no template material, or no rectangle transform.
class PlayerSetupError : public SvgaError {
public:
    using SvgaError::SvgaError;
};

}  // namespace Svga
