// The root of the data classes and the process-wide store that controller objects reach.
#include <gtest/gtest.h>

#include "protocol/DataStore.h"
#include "util/Error.h"

namespace brellis {
namespace {

// Value copies its field only into another Value; any other destination falls through to the base
// AssignTo, which the test expects to throw GeneralError.
class Value : public TPersistent {
public:
    explicit Value(int v) : v_(v) {}
    int v_;

protected:
    void AssignTo(TPersistent& dest) const override {
        if (auto* value = dynamic_cast<Value*>(&dest)) {
            value->v_ = v_;
            return;
        }
        TPersistent::AssignTo(dest);
    }
};

class Other : public TPersistent {};

TEST(TPersistent, AssignCopiesThroughTheSourcesAssignTo) {
    Value a(1);
    Value b(2);
    a.Assign(b);
    EXPECT_EQ(a.v_, 2);
    // Assign goes through the source's AssignTo, so both directions throw: Other has no override,
    // and Value's override passes an Other on to the base.
    Other other;
    EXPECT_THROW(other.Assign(b), GeneralError);
    EXPECT_THROW(a.Assign(other), GeneralError);
}

// A TIData that does nothing, enough to be installed with SetDataStore and compared by address.
class Store : public TIData {
public:
    TDataSet* OpenDataSet() override { return nullptr; }
    void CloseDataSet(TDataSet*) override {}
    int ExecStatement(const std::string&) override { return 0; }
    bool IsConnected() override { return true; }
    void SendCommand(int, std::int32_t, TDateTime, TDateTime, int, bool, const Bytes&, bool,
                     const std::string&) override {}
    void SendCommandEx(int, std::int32_t, int, int, const std::string&, const std::string&) override {}
};

TEST(TIDataObj, DataStoreIsTheInstalledStoreOrAnError) {
    try {
        // With no store installed, DataStore throws GeneralError with the fixed message checked in
        // the catch.
        TIDataObj::DataStore();
        FAIL() << "a store without one installed";
    } catch (const GeneralError& e) {
        EXPECT_STREQ(e.what(), "无法连接到数据库.");
    }
    Store store;
    SetDataStore(&store);
    TIDataObj obj;
    EXPECT_EQ(&obj.DataStore(), &store);
    // Uninstalling the store again means later tests start without one, and DataStore goes back to
    // throwing.
    SetDataStore(nullptr);
    EXPECT_THROW(obj.DataStore(), GeneralError);
}

} // namespace
} // namespace brellis
