// What the controller objects need from the layers above them, declared here so that the dependencies
// point one way: the root of the program's copyable data classes, the abstract store that takes
// controller commands and record statements, the process-wide store pointer, and the small view of a
// station that a controller object reads its name and remote addressing from. The stations layer
// implements the store and the station view.
#pragma once

#include <cstdint>
#include <string>

#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

// Property streaming and datasets do not exist in this program; the operations that take them keep
// their place in the class interfaces and are only ever handed null.
class TFiler;
class TDataSet;

// Root of the program's data classes: copying between objects goes through AssignTo, which a class
// overrides for the targets it knows.
class TPersistent {
protected:
    // Copies this object into dest; raises the general error unless a class overrides it for dest.
    virtual void AssignTo(TPersistent& dest) const;
    // Adds extra streamed properties; nothing is streamed here.
    virtual void DefineProperties(TFiler* filer);

public:
    // Copies source into this object by asking source to assign itself to it.
    virtual void Assign(const TPersistent& source);

    virtual ~TPersistent() = default;
    TPersistent() = default;
    TPersistent(const TPersistent&) = default;
    TPersistent& operator=(const TPersistent&) = default;
};

// Command kinds that controller objects hand to TIData::SendCommand.
inline constexpr int kCommandRead = 9;
inline constexpr int kCommandWrite = 10;

// The store: keeps what outlives a run and carries controller commands to the sender.
class TIData {
public:
    virtual TDataSet* OpenDataSet() = 0;
    virtual void CloseDataSet(TDataSet* dataSet) = 0;
    virtual int ExecStatement(const std::string& statement) = 0;
    virtual bool IsConnected() = 0;
    // Queues a controller command: kind (kCommandRead or kCommandWrite), controller address, the time it
    // was issued and the time after which it is stale, item id, whether it writes, the frame (with any
    // remote prefix), whether a reply is awaited, and the operator's caption.
    virtual void SendCommand(int kind, std::int32_t address, TDateTime issued, TDateTime expires, int item,
                             bool isWrite, const Bytes& frame, bool waitReply,
                             const std::string& caption) = 0;
    // An extended command entry that nothing in this program issues.
    virtual void SendCommandEx(int kind, std::int32_t address, int item, int flags, const std::string& text1,
                               const std::string& text2) = 0;

    virtual ~TIData() = default;
};

// Installs the process-wide store (not owned); nullptr removes it. Returns the store it replaces.
TIData* SetDataStore(TIData* store);

// Base of the objects that load or save themselves through the store.
class TIDataObj : public TPersistent {
public:
    // The process-wide store; raises the general error "无法连接到数据库." when there is none.
    static TIData& DataStore();
};

// What a controller object reads from the station that owns it.
class RtuStationView {
public:
    virtual std::string Name() const = 0;
    virtual std::int32_t RtuAddress1() const = 0;
    virtual std::int32_t RtuAddress2() const = 0;
    // Number of controller objects the station holds (0..2).
    virtual int RtuCount() const = 0;
    // 0 direct serial, 2 GPRS.
    virtual std::uint8_t CommType() const = 0;
    // Commands to a station on the direct cable wait for their reply.
    bool IsDirectLink() const { return CommType() == 0; }
    virtual std::string SimNumber() const = 0;
    // The GPRS device identifier.
    virtual std::string PhoneNumber() const = 0;
    virtual std::string IpAddress() const = 0;
    virtual std::int32_t IpPort() const = 0;
    // The loops the station has and uses (bit n - 1 for loop n): only their schedules become the
    // controller's switching actions.
    virtual std::uint16_t LoopsInUse() const = 0;

    virtual ~RtuStationView() = default;
};

} // namespace brellis
