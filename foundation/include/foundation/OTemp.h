#pragma once
// OTemp<T>: a pool of reusable objects. GetTemp hands out the idle object that has waited
// longest, or a new one from the creation function when none is idle, then runs `onGet` on
// it; Recycle puts an object back at the end of the queue, then runs `onRecycle` on it (the
// object is already idle while that callback runs, so a GetTemp from it can hand it out
// again). T is usually a pointer or handle type: the pool owns only its queue, never the
// objects, and keeps no limit on idle objects.
//
// The pool does not remember what it handed out and checks nothing on Recycle: an object
// recycled twice is in the queue twice and is handed out twice; an object from elsewhere is
// taken as it is. Callers that need either guarantee keep their own record.
//
// Errors: GetTemp on an empty queue without a creation function throws NullReferenceError. An
// error from `createTemp` leaves the pool as it was; an error from `onGet` reaches the caller
// with the object already out of the queue; an error from `onRecycle` leaves the object in the
// queue. No lock: one thread at a time.

#include <deque>
#include <functional>
#include <utility>

#include "foundation/Errors.h"

namespace Tarvex::Collections {

template <class T>
class OTemp {
public:
    explicit OTemp(std::function<T()> createTemp, std::function<void(T)> onGet = {},
                   std::function<void(T)> onRecycle = {})
        : _createAction(std::move(createTemp)), _onGet(std::move(onGet)), _onRecycle(std::move(onRecycle)) {}

    T GetTemp() {
        T temp = _temp.size() < 1 ? Create() : Take();
        if (_onGet) _onGet(temp);
        return temp;
    }

    void Recycle(T temp) {
        _temp.push_back(temp);
        if (_onRecycle) _onRecycle(std::move(temp));
    }

private:
    T Create() {
        if (!_createAction) throw NullReferenceError();
        return _createAction();
    }
    T Take() {
        T temp = std::move(_temp.front());
        _temp.pop_front();
        return temp;
    }

    std::deque<T> _temp;
    std::function<T()> _createAction;
    std::function<void(T)> _onGet;
    std::function<void(T)> _onRecycle;
};

}  // namespace Tarvex::Collections
