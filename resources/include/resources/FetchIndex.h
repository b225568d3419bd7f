#pragma once
// The files to fetch by path (NUpdateData::_dataDt): marks on the rows of the remote list, so
// that a file to fetch is not held once more for the look-up by path (a list runs to a hundred
// thousand rows). A look-up goes through the remote list's own index and gives its row.
//
// It reads the remote list it was made over, which belongs to the same NUpdateData, so it is
// never copied. The marks stand on the remote rows' places as GetUpdateDatas found them: a list
// changed afterwards is worked out again by GetUpdateDatas.
//
// Threads: as the remote list, which the main thread fills before an update starts; while the
// update runs any thread may read both.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/NUpdateDataItem.h"
#include "resources/VersionList.h"

namespace QX {

class FetchIndex {
public:
    explicit FetchIndex(const VersionList& remote) : _remote(&remote) {}
    FetchIndex(const FetchIndex&) = delete;
    FetchIndex& operator=(const FetchIndex&) = delete;

    // Marks the remote row at this place of the list's order.
    void Mark(std::size_t place) {
        if (place >= _marked.size()) _marked.resize(place + 1, false);
        if (!_marked[place]) ++_count;
        _marked[place] = true;
    }
    void Clear() {
        _marked.clear();
        _count = 0;
    }
    std::size_t Count() const { return _count; }
    bool Marked(std::size_t place) const { return place < _marked.size() && _marked[place]; }

    // The remote row of the path when it is to be fetched, else null; valid while the remote
    // list stays as it is.
    const VersionList::Row* Find(std::string_view path) const {
        const auto it = _remote->find(path);
        if (it == _remote->end()) return nullptr;
        return Marked(static_cast<std::size_t>(it - _remote->begin())) ? &it->second : nullptr;
    }
    bool ContainsKey(std::string_view path) const { return Find(path) != nullptr; }
    // A copy of the row, or nothing when the path is not to be fetched.
    std::optional<NUpdateDataItem> operator[](std::string_view path) const {
        const VersionList::Row* row = Find(path);
        return row ? std::optional<NUpdateDataItem>(row->Item()) : std::nullopt;
    }
    bool TryGet(std::string_view path, NUpdateDataItem& out) const {
        const VersionList::Row* row = Find(path);
        if (row) out = row->Item();
        return row != nullptr;
    }

private:
    const VersionList* _remote;
    std::vector<bool> _marked;  // by place in the remote list
    std::size_t _count = 0;
};

}  // namespace QX
