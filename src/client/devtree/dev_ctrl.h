#pragma once
// Adaptors that let the device control manager treat every fleet tree and every
// vehicle list alike: a refill after a fleet reload and a vehicle's state change.
// An adaptor whose control or owner is null does nothing.
#include <QtCore/QString>

#include <cstdint>

#include "port/ui/portui.h"

namespace fddevtree {

class CDevCtrlMgr;
using FleetHandle = uint32_t;

class CDevCtrl {
public:
    CDevCtrl(portui::CWnd* control, void* owner) : control_(control), owner_(owner) {}
    virtual ~CDevCtrl() = default;
    CDevCtrl(const CDevCtrl&) = delete;
    CDevCtrl& operator=(const CDevCtrl&) = delete;

    // A vehicle's state changed. `parent` receives the vehicle item's parent when the
    // vehicle's online image changed and `noResort` is 0 (the caller re-sorts it).
    virtual void UpdateDevice(CDevCtrlMgr& mgr, FleetHandle vehicle, portui::HTREEITEM* parent, int statusOnly,
                              int noResort) = 0;
    virtual void Refill(CDevCtrlMgr& mgr) = 0;

    portui::CWnd* control() const { return control_; }
    void* owner() const { return owner_; }

protected:
    portui::CWnd* control_;
    void* owner_;
};

class CDevTreeCtrl : public CDevCtrl {
public:
    CDevTreeCtrl(portui::CTreeCtrl* tree, void* owner, QString rootText, int withChannels, int followStatus,
                 int option)
        : CDevCtrl(tree, owner),
          rootText_(std::move(rootText)),
          followStatus_(followStatus),
          option_(option),
          withChannels_(withChannels) {}

    void UpdateDevice(CDevCtrlMgr& mgr, FleetHandle vehicle, portui::HTREEITEM* parent, int statusOnly,
                      int noResort) override;
    void Refill(CDevCtrlMgr& mgr) override;

    portui::CTreeCtrl* tree() const { return static_cast<portui::CTreeCtrl*>(control_); }
    const QString& rootText() const { return rootText_; }
    int followStatus() const { return followStatus_; }
    int option() const { return option_; }
    int withChannels() const { return withChannels_; }

private:
    QString rootText_;
    int followStatus_;
    int option_;
    int withChannels_;
};

// A list whose rows carry vehicle ids as item data.
class CDevListCtrl : public CDevCtrl {
public:
    CDevListCtrl(portui::CListCtrl* list, void* owner) : CDevCtrl(list, owner) {}

    void UpdateDevice(CDevCtrlMgr& mgr, FleetHandle vehicle, portui::HTREEITEM* parent, int statusOnly,
                      int noResort) override;
    // Drops the rows whose vehicle the fleet no longer knows; the rows that stay are
    // given their vehicle's current icon. The lists are filled by their own dialogs.
    void Refill(CDevCtrlMgr& mgr) override;

    portui::CListCtrl* list() const { return static_cast<portui::CListCtrl*>(control_); }
};

}  // namespace fddevtree
