#pragma once
// Which panes of the main window may be shown (from the client functions the
// server grants, the user's privileges and the edition switches) and the current
// layout type. The state is small and copied out under a lock; the rules run on
// the copy, so tests from any thread never block each other for long.
#include <mutex>

#include "fleetbase/settings/records.h"

namespace fleetbase {

class CLayoutMgr {
public:
    static CLayoutMgr& Instance();

    void SetClientFunction(const _tagClientFunction* function);
    int GetCurLayoutType() const;
    int GetCurLayoutSubType() const;
    void SetCurLayoutType(int type, int subType);
    int IsShowLayoutWnd(int pane) const;
    void SetLayoutWnd(int pane);
    _tagClientFunction GetClientFunction() const;

    // Back to the state at load (tests).
    void Reset();

private:
    struct State {
        int layoutType = 3;
        int layoutSubType = -1;
        int pane7 = 1;
        int fullScreen = 0;
        int pane23 = 1;
        _tagClientFunction function = LoadTimeFunctions();
    };
    static _tagClientFunction LoadTimeFunctions();
    static int IsShown(const State& state, int pane);

    CLayoutMgr() = default;
    State Snapshot() const;

    mutable std::mutex mu_;
    State state_;
};

}  // namespace fleetbase
