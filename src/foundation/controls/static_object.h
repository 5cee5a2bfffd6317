#pragma once
// One instance of a type per module, built on first use and destroyed at exit.
// (The window classes need the application object, so the instance cannot be made
// before main; the first caller is always on the GUI thread after it exists.)
namespace fdui {

template <typename T>
class CStaticObject {
public:
    static T& Instance() {
        static T instance;
        return instance;
    }
    virtual ~CStaticObject() = default;

protected:
    CStaticObject() = default;
};

}  // namespace fdui
