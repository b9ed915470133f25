// The engine as building blocks see it.
//
// What a block includes: identifiers and codes, the math library (strings,
// arrays, scratch memory, key characters), objects, pins and parameters, the
// behavior and its context, prototypes and declarations, the plug-in info
// record, the managers, and the plug-in calls of the context. Hosts (the
// player, tests, tools) include host_interface.h as well; the engine's own
// members live in engine_internal.h, which nothing outside engine/ includes.
//
// Every call that takes an index checks it: past the end a getter gives null,
// an activation does nothing, a read leaves its destination as it was. A block
// that trusts a layout can never make the engine touch memory that is not
// there.
//
// Ownership in one place: a context owns every object made in it (scene
// objects, behaviors, their pins and parameters). Parameters taken out with
// RemoveInputParameter/RemoveOutputParameter are owned by the caller until it
// hands them to TQDestroyObject or TQContext::DestroyObject; any that are never
// destroyed go with the context.
//
// Calls marked "host side" are for the player, the tests and tools; blocks do
// not call them. The context is one class for both sides: its plug-in calls
// come first, its host calls after them, and the types only hosts use
// (observer, console lines, saved instances) are in host_interface.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#define TQ_API __attribute__((visibility("default")))
// The headers compile at C++17 and later; the branch hints of the inline
// paths are C++20's, and nothing before it.
#if __cplusplus >= 202002L
#define TQ_LIKELY [[likely]]
#else
#define TQ_LIKELY
#endif
// An inline call that was once out of line: still emitted and exported by
// the engine library, for plug-ins built against the headers of that time.
#ifdef TQ_ENGINE_BUILD
#define TQ_KEEP __attribute__((used, visibility("default")))
#else
#define TQ_KEEP
#endif

// ---------------------------------------------------------------------------
// Identifiers, results, codes
// ---------------------------------------------------------------------------

// Two 32-bit words, compared word by word.
struct TQGUID {
  uint32_t d1 = 0;
  uint32_t d2 = 0;
  constexpr TQGUID() = default;
  constexpr TQGUID(uint32_t a, uint32_t b) : d1(a), d2(b) {}
  friend constexpr bool operator==(const TQGUID& a, const TQGUID& b) {
    return a.d1 == b.d1 && a.d2 == b.d2;
  }
  friend constexpr bool operator!=(const TQGUID& a, const TQGUID& b) { return !(a == b); }
  constexpr bool IsNull() const { return d1 == 0 && d2 == 0; }
};

// Behavior results.
constexpr int BR_DONE = 0;                // finished; not called again until an input is activated
constexpr int BR_AGAIN = 1;               // call again next frame
constexpr int BR_GENERIC_ERROR = 0xA000;  // input manager (or joystick) missing
constexpr int BR_OWNER_ERROR = 0xA004;    // no owner or no target

// Callback codes (CallbackMessage). A callback's mask lets code c through when
// bit (1 << c) is set.
constexpr uint32_t CB_PRERESET = 6;  // sent before a reset; Mouse Waiter treats it as CB_RESET
constexpr uint32_t CB_CREATE = 7;
constexpr uint32_t CB_RESET = 9;
constexpr uint32_t CB_LOAD = 11;
constexpr uint32_t CB_EDITED = 12;
constexpr uint32_t CB_SETTINGS_EDITED = 13;
// Sent after a copy is made; Keyboard Controller treats it as CB_CREATE.
constexpr uint32_t CB_POSTCREATE = 14;

// Flag bits.
constexpr uint32_t TQ_PIN_ACTIVE = 0x40000000;          // pin flags: active
constexpr uint32_t TQ_PARAMETER_DISABLED = 0x01000000;  // input parameter object flags: disabled

// The events an observer hears (host_interface.h), as bits.
constexpr uint32_t TQ_HEAR_FRAMES = 1u << 0;             // OnFrameStart, OnFrameEnd
constexpr uint32_t TQ_HEAR_INPUT_ACTIVATIONS = 1u << 1;  // OnInputActivated
constexpr uint32_t TQ_HEAR_OUTPUTS_FIRED = 1u << 2;      // OnOutputFired
constexpr uint32_t TQ_HEAR_OUTPUT_WRITES = 1u << 3;      // OnOutputParameterWritten
constexpr uint32_t TQ_HEAR_MESSAGES = 1u << 4;           // OnMessage
constexpr uint32_t TQ_HEAR_CONSOLE = 1u << 5;            // OnConsoleLine
constexpr uint32_t TQ_HEAR_RESULTS = 1u << 6;            // OnResult
constexpr uint32_t TQ_HEAR_EXCEPTIONS = 1u << 7;         // OnException
constexpr uint32_t TQ_HEAR_ALL = (1u << 8) - 1;

// Engine error codes of host-side and checked calls.
constexpr int TQ_OK = 0;
constexpr int TQ_ERR_INVALID_INDEX = -1;
constexpr int TQ_ERR_INVALID_ARGUMENT = -2;
constexpr int TQ_ERR_ALREADY_REGISTERED = -3;
constexpr int TQ_ERR_NOT_FOUND = -4;
constexpr int TQ_ERR_PARSE = -5;
constexpr int TQ_ERR_CREATION_FAILED = -6;

// Parameter types.
constexpr TQGUID PTYPE_INT{0x5A5716FD, 0x44E276D7};       // int32
constexpr TQGUID PTYPE_FLOAT{0x47884C3F, 0x432C2C20};     // float
constexpr TQGUID PTYPE_BOOL{0x1AD52A8E, 0x5E741920};      // int32, 0 or non-zero; "TRUE"/"FALSE"
constexpr TQGUID PTYPE_VECTOR{0x48824EAE, 0x2FE47960};    // 3 floats; "x,y,z"
constexpr TQGUID PTYPE_2DVECTOR{0x4EFCB34A, 0x6079E42F};  // 2 floats; "x,y"
constexpr TQGUID PTYPE_STRING{0x6BD010E2, 0x115617EA};    // zero-terminated text, size = length + 1
constexpr TQGUID PTYPE_KEY{0xFA6E1BDD, 0x62D2ABD7};       // uint32 scan code; key name or number
constexpr TQGUID PTYPE_VOIDBUF{0x4D082C90, 0x0C8339A2};   // raw bytes; text form is hex
constexpr TQGUID PTYPE_ANGLE{0x11262CF5, 0x30B0233A};     // float
constexpr TQGUID PTYPE_BITMASK{0x4A5D4963, 0x4D28883F};   // uint32
constexpr TQGUID PTYPE_MOUSE_EVENT{0x7ABE0373, 0x1C366A1B};       // flags "Mouse Event"
constexpr TQGUID PTYPE_JOY_AXIS{0x1ED64A6A, 0x5A24059A};          // flags "Joy Axis"
constexpr TQGUID PTYPE_KEYBOARD_SECTION{0x7A4347DD, 0x59A82CCE};  // flags "Keyboard Section"

// Managers.
constexpr TQGUID INPUT_MANAGER_GUID{0xF787C904, 0};
constexpr TQGUID EDITOR_MANAGER_GUID{0x9A4B8E3D, 0};

class TQObject;
class TQBehaviorIO;
class TQParameter;
class TQParameterIn;
class TQParameterOut;
class TQParameterLocal;
class TQBehavior;
class TQBehaviorPrototype;
class TQObjectDeclaration;
class TQContext;
class TQMessageManager;
class TQParameterManager;
class TQRenderContext;
class TQInputManager;
class TQObserver;
struct TQConsoleLine;
class TQConsoleView;
struct TQSavedBehavior;

// ---------------------------------------------------------------------------
// Math library: strings, arrays, scratch memory, rectangles, key characters
// ---------------------------------------------------------------------------

// An owned 8-bit text. Never null: an empty XString gives "".
class TQ_API XString {
 public:
  XString() = default;
  XString(const char* text) : text_(text ? text : "") {}  // NOLINT(google-explicit-constructor)
  XString& operator=(const char* text) {
    text_ = text ? text : "";
    return *this;
  }
  const char* CStr() const { return text_.c_str(); }
  int Length() const { return static_cast<int>(text_.size()); }
  bool operator==(const char* other) const { return other && text_ == other; }

 private:
  std::string text_;
};

// A growable array; the engine's and plug-in's common container at the
// boundary (the declaration registry).
template <typename T>
class XArray {
 public:
  void PushBack(const T& value) { items_.push_back(value); }
  int Size() const { return static_cast<int>(items_.size()); }
  T& operator[](int i) { return items_[static_cast<size_t>(i)]; }
  const T& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  T* Begin() { return items_.data(); }
  T* End() { return items_.data() + items_.size(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<T> items_;
};

struct LuVector2 {
  float x = 0, y = 0;
};
struct LuVector3 {
  float x = 0, y = 0, z = 0;
};
struct LuRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// A scratch buffer lent by LuAllocator. The first field is the buffer.
struct LuMemoryPool {
  void* m_Buffer = nullptr;
  int m_Size = 0;
};

// Buffers for the length of a call. Buffers given back are kept for reuse, so
// borrowing the same size again allocates nothing. ScratchBuffersOut() counts
// buffers lent and not yet given back, so a test can prove every one came back.
class TQ_API LuAllocator {
 public:
  static LuAllocator& Instance();
  LuMemoryPool* XAllocateScratch(int size);  // null when size < 0
  void ReleaseScratch(LuMemoryPool* pool);   // null is ignored
  int ScratchBuffersOut() const;

 private:
  LuAllocator() = default;
  std::vector<LuMemoryPool*> free_;
  int out_ = 0;
};

// The character a key gives on a US keyboard (PC set-1 scan codes), shifted
// when either Shift (0x2A, 0x36) is down in keyState (256 bytes, may be null).
// 0 for keys without a character and for codes outside 0..255.
TQ_API char LuScanCodeToAscii(uint32_t keyCode, const unsigned char* keyState);

// ---------------------------------------------------------------------------
// Objects, pins, parameters
// ---------------------------------------------------------------------------

enum class TQObjectKind : uint8_t {
  Object,
  Behavior,
  Input,
  Output,
  ParameterIn,
  ParameterOut,
  ParameterLocal
};

// Every engine object: a name (absent for objects declared without one), a
// 32-bit flags word and an id unique in its context.
class TQ_API TQObject {
 public:
  TQObject(TQContext* context, const char* name, TQObjectKind kind);
  virtual ~TQObject();
  TQObject(const TQObject&) = delete;
  TQObject& operator=(const TQObject&) = delete;

  // Null when the object has no name. A pin's or a behavior's parameter's
  // name is held by its behavior's layout: read it before the behavior's
  // next edit, which may free that layout.
  const char* GetName() const;
  void SetName(const char* name, int shared = 0);  // null removes the name
  uint32_t GetObjectFlags() const;                 // a pin's are in its behavior's storage
  void SetObjectFlags(uint32_t flags);
  void ModifyObjectFlags(uint32_t add, uint32_t remove) {
    SetObjectFlags((GetObjectFlags() | add) & ~remove);
  }
  int GetID() const { return id_; }
  TQObjectKind GetKind() const { return kind_; }
  TQContext* GetContext() const { return context_; }

 private:
  friend struct TQEngineAccess;

  TQContext* context_;
  const char* name_ = nullptr;  // null: no name; a pin's or parameter's is its layout's
  uint32_t ownFlags_ = 0;       // unused by pins
  int id_;
  int slot_ = -1;  // position in the context's list of the objects it owns
  TQObjectKind kind_;
  bool ownsName_ = false;
  bool named_ = false;  // an instance has named it as owner or target
};

// An input or output pin. Active while TQ_PIN_ACTIVE is set in its flags. An
// output holds its links to inputs of other behaviors; when it is active at the
// end of a frame, the engine activates each linked input for the next frame.
// Renaming a pin keeps its links; destroying it drops them.
//
// A pin's flags live in its behavior's storage; the object is made the first
// time it is asked for and lives as long as the pin.
class TQ_API TQBehaviorIO : public TQObject {
 public:
  ~TQBehaviorIO() override;

  void Activate(bool active = true);
  bool IsActive() const { return (GetObjectFlags() & TQ_PIN_ACTIVE) != 0; }
  TQBehavior* GetOwnerBehavior() const { return owner_; }
  bool IsOutput() const { return GetKind() == TQObjectKind::Output; }

  // host side
  void LinkTo(TQBehaviorIO* input);  // this output -> input; no effect if already linked
  void Unlink(TQBehaviorIO* input);
  // Outputs: the linked inputs. Inputs: the outputs linked to them.
  const std::vector<TQBehaviorIO*>& GetLinks() const { return links_; }
  const std::vector<TQBehaviorIO*>& GetLinkedFrom() const { return linkedFrom_; }

 private:
  friend struct TQEngineAccess;
  TQBehaviorIO(TQBehavior* owner, int index, bool isOutput);

  TQBehavior* owner_;
  int index_;  // in its behavior's inputs or outputs
  std::vector<TQBehaviorIO*> links_;
  std::vector<TQBehaviorIO*> linkedFrom_;
};

// A typed data buffer. Fixed-size types keep their size; string and raw-buffer
// types take the size of each write. Sizes given as 0 mean the type's size.
//
// A parameter of a behavior keeps its value in the behavior's storage (see
// TQBehavior); the object is made the first time it is asked for. A parameter
// taken out of its behavior (or made alone) keeps its value itself.
class TQ_API TQParameter : public TQObject {
 public:
  TQParameter(TQContext* context, const char* name, TQGUID type, TQObjectKind kind);
  ~TQParameter() override;

  TQGUID GetGUID() const { return type_; }
  // Retypes the parameter; the data is resized to the new type's size (new
  // bytes zero, a variable-size type keeps its bytes).
  void SetGUID(TQGUID type, int updateDependents = 0, void* reserved = nullptr);

  // TQ_OK, or TQ_ERR_INVALID_ARGUMENT (null data, size < 0). A string written
  // with size 0 is taken up to and with its terminator.
  int SetValue(const void* data, int size = 0);
  // Copies the value (through the source link for a linked input) into dest.
  // dest must hold GetDataSize() bytes of the value read.
  int GetValue(void* dest, int update = 1);
  void* GetReadDataPtr(int update = 1);  // through the source link for a linked input
  void* GetWriteDataPtr();               // own buffer, always
  int GetDataSize();                     // size of the value read (through the link)
  int GetOwnDataSize() const;
  TQBehavior* GetOwnerBehavior() const { return owner_; }

  // host side: the value in the type's text form, and parsed from it.
  std::string GetValueText();
  int SetValueFromText(const char* text, std::string* error);

 private:
  friend struct TQEngineAccess;

  TQGUID type_;
  int typeSize_ = 0;             // 0 for a variable-size type
  TQBehavior* owner_ = nullptr;  // null: the value is data_
  int index_ = -1;               // in its behavior's list of its kind
  std::vector<uint8_t> data_;
  std::vector<TQParameterIn*> dependents_;  // inputs reading through this one
};

// An input parameter: holds its own value, or reads through a link to a source
// parameter (another instance's output parameter). Disabled while
// TQ_PARAMETER_DISABLED is set in its object flags; a disabled parameter is
// still read as usual (the host shows it greyed).
class TQ_API TQParameterIn : public TQParameter {
 public:
  TQParameterIn(TQContext* context, const char* name, TQGUID type);
  ~TQParameterIn() override;
  TQParameter* GetDirectSource() const { return source_; }
  // host side: null unlinks.
  void SetDirectSource(TQParameter* source);

 private:
  TQParameter* source_ = nullptr;
};

class TQ_API TQParameterOut : public TQParameter {
 public:
  TQParameterOut(TQContext* context, const char* name, TQGUID type);
};

// Local parameters and settings share one index range; a setting is a local
// parameter flagged as such.
class TQ_API TQParameterLocal : public TQParameter {
 public:
  TQParameterLocal(TQContext* context, const char* name, TQGUID type, bool isSetting);
  bool IsSetting() const { return isSetting_; }

 private:
  friend struct TQEngineAccess;
  bool isSetting_;
};

// ---------------------------------------------------------------------------
// Behaviors
// ---------------------------------------------------------------------------

// Handed by reference to every behavior function and callback. Blocks read
// Behavior, Context, MessageManager and CallbackMessage.
struct TQBehaviorContext {
  TQBehavior* Behavior = nullptr;
  float DeltaTime = 0;  // milliseconds since the previous frame
  TQContext* Context = nullptr;
  int FrameNumber = 0;
  TQMessageManager* MessageManager = nullptr;
  void* CallbackArg = nullptr;   // the argument given with SetBehaviorCallbackFct
  uint32_t CallbackMessage = 0;  // callback code; meaningful in callbacks only
};

using TQBehaviorFunction = int (*)(const TQBehaviorContext& context);
using TQBehaviorCallback = int (*)(const TQBehaviorContext& context);
using TQPrototypeCreationFunction = int (*)(TQBehaviorPrototype** out);
using TQDeclarationFunction = TQObjectDeclaration* (*)();
using TQPluginFunction = int (*)(TQContext* context);

// How the inline value copies reach one parameter of an instance: where its
// value sits in the instance's storage and how many bytes each kind of copy
// may move there without the general path. A size of 0 sends the copy the
// general way (a variable-size value, a linked input, another layout).
struct TQValueAccess {
  uint32_t offset = 0;     // of the value in the instance's storage
  uint8_t readSize = 0;    // Get*ParameterValue: the declared size, when the value holds it
  uint8_t writeSize = 0;   // Set*ParameterValue: the declared size, when the type is that size
  uint8_t ownSize = 0;     // bounded reads: the value's own size, when fixed and unlinked
  uint8_t heldBuffer = 0;  // 1: a string or buffer held at offset (data, size), unlinked
};

class TQLayout;  // engine_internal.h

// What a block's direct access (block_storage.h) reads of a layout: the shape
// of the last block that found the layout to be exactly the storage it was
// compiled against, null before any did. heardShape is the same mark while
// the context's observer hears what calls write (directShape is then null).
struct TQLayoutHead {
  const void* directShape = nullptr;
  const void* refusedShape = nullptr;  // the last shape found not to be it
  const void* heardShape = nullptr;
  // The mark of the direct path a call takes, heard or not.
  const void* Mark(bool heard) const { return heard ? heardShape : directShape; }
  const void*& Mark(bool heard) { return heard ? heardShape : directShape; }
};

// An output that became active in a frame: its instance's place in the
// context's list of instances, and the output's index.
struct TQFiredOutput {
  uint32_t slot;
  int index;
};

// A block instance. Indices count from 0 in declaration order.
//
// Storage: an instance keeps its pins' flags and its fixed-size values in one
// block of memory, at offsets given by a layout that the instances of one
// prototype share (an instance whose pins or parameters are edited, or that
// is loaded in another layout, moves to a layout of its own kind). Pin and
// parameter objects, with their names and links, are made only when asked
// for. The per-call copies below are inline: for a constant index inside the
// layout, a fixed-size value and no link, a read or write is one compare and
// a fixed-size move; everything else takes the general path in the library.
class TQ_API TQBehavior : public TQObject {
  friend struct TQDirectAccess;  // block_storage.h

 public:
  TQBehavior(TQContext* context, const char* name);
  ~TQBehavior() override;
  // A context makes an instance in one block with its storage beside it, so
  // the block is given back whole, whatever size the caller thinks it has.
  static void operator delete(void* block) { ::operator delete(block); }

  // Pins.
  int GetInputCount() const { return nIn_; }
  int GetOutputCount() const { return nOut_; }
  TQBehaviorIO* GetInput(int index) const;                                    // null past the end
  TQBehaviorIO* GetOutput(int index) const;                                   // null past the end
  int IsInputActive(int index) const { return IsPinActive(index, nIn_, 0); }  // 0 past the end
  int IsOutputActive(int index) const { return IsPinActive(index, nOut_, nIn_); }  // 0 past the end
  // Past the end: nothing, TQ_ERR_INVALID_INDEX.
  inline int ActivateInput(int index, int active = 1);
  inline int ActivateOutput(int index, int active = 1);
  TQBehaviorIO* AddInput(const char* name);   // appends
  TQBehaviorIO* AddOutput(const char* name);  // appends
  // Append without asking for the pin's object; the new pin's index.
  int AppendInput(const char* name);
  int AppendOutput(const char* name);
  int DeleteInput(int index);   // destroys the pin and its links
  int DeleteOutput(int index);  // destroys the pin and its links
  // Renames a pin in place (its links stay); TQ_OK or TQ_ERR_INVALID_INDEX.
  int RenameInput(int index, const char* name);
  int RenameOutput(int index, const char* name);

  // Parameters.
  int GetInputParameterCount() const { return nInP_; }
  int GetOutputParameterCount() const { return nOutP_; }
  int GetLocalParameterCount() const { return nLoc_; }
  TQParameterIn* GetInputParameter(int index) const;  // null past the end
  TQParameterOut* GetOutputParameter(int index) const;
  TQParameterLocal* GetLocalParameter(int index) const;
  TQParameterIn* CreateInputParameter(const char* name, TQGUID type);    // appends
  TQParameterOut* CreateOutputParameter(const char* name, TQGUID type);  // appends
  TQParameterLocal* CreateLocalParameter(const char* name, TQGUID type, bool isSetting = false);
  // Takes the parameter out of the list (links dropped) and gives it to the
  // caller, for TQDestroyObject. Null past the end.
  TQParameterIn* RemoveInputParameter(int index);
  TQParameterOut* RemoveOutputParameter(int index);

  // Values: copy out (destination untouched past the end) and in (size 0 means
  // the type's size). Results TQ_OK or TQ_ERR_INVALID_INDEX. Copies in and out
  // never move more than the size of the fixed-size type the block's prototype
  // declares at that index ("the type's size" is that type's), so an instance
  // loaded in another layout cannot make a block's read overflow its
  // destination nor a write read past its source.
  int GetInputParameterValue(int index, void* dest) { return Read(kIn, index, dest); }
  int GetOutputParameterValue(int index, void* dest) { return Read(kOut, index, dest); }
  int GetLocalParameterValue(int index, void* dest) { return Read(kLocal, index, dest); }
  int SetInputParameterValue(int index, const void* data, int size = 0) {
    return Write(kIn, index, data, size);
  }
  inline int SetOutputParameterValue(int index, const void* data, int size = 0);
  int SetLocalParameterValue(int index, const void* data, int size = 0) {
    return Write(kLocal, index, data, size);
  }
  // The same for a typed value: its size is known where the call is made, so
  // the common case is one fixed-size move with no size switch.
  template <typename T, typename = std::enable_if_t<!std::is_void_v<T>>>
  int GetInputParameterValue(int index, T* dest) {
    return ReadTyped(kIn, index, dest);
  }
  template <typename T, typename = std::enable_if_t<!std::is_void_v<T>>>
  int GetOutputParameterValue(int index, T* dest) {
    return ReadTyped(kOut, index, dest);
  }
  template <typename T, typename = std::enable_if_t<!std::is_void_v<T>>>
  int GetLocalParameterValue(int index, T* dest) {
    return ReadTyped(kLocal, index, dest);
  }
  template <typename T, typename = std::enable_if_t<!std::is_void_v<T>>>
  int SetInputParameterValue(int index, const T* data, int size = 0) {
    return WriteTyped(kIn, index, data, size);
  }
  template <typename T, typename = std::enable_if_t<!std::is_void_v<T>>>
  int SetOutputParameterValue(int index, const T* data, int size = 0) {
    int result = WriteTyped(kOut, index, data, size);
    if (result == TQ_OK && observed_) NotifyOutputParameterWritten(index);
    return result;
  }
  template <typename T, typename = std::enable_if_t<!std::is_void_v<T>>>
  int SetLocalParameterValue(int index, const T* data, int size = 0) {
    return WriteTyped(kLocal, index, data, size);
  }
  // At most capacity bytes of the value read (through the link for a linked
  // input) copied into dest; the number copied, 0 past the end. A shorter
  // value fills only the bytes it has.
  int ReadInputParameterBytes(int index, void* dest, int capacity) {
    return ReadBounded(kIn, index, dest, capacity);
  }
  int ReadOutputParameterBytes(int index, void* dest, int capacity) {
    return ReadBounded(kOut, index, dest, capacity);
  }
  int ReadLocalParameterBytes(int index, void* dest, int capacity) {
    return ReadBounded(kLocal, index, dest, capacity);
  }
  // The same for a value of type T, given back: its first sizeof(T) bytes
  // over otherwise (all of them for a value that holds as many), otherwise
  // past the end. For a fixed-size value in the instance's own storage, a
  // compare and a move into the caller's register.
  template <typename T>
  T ReadInputParameterAs(int index, T otherwise) {
    return ReadAs(kIn, index, otherwise);
  }
  template <typename T>
  T ReadOutputParameterAs(int index, T otherwise) {
    return ReadAs(kOut, index, otherwise);
  }
  template <typename T>
  T ReadLocalParameterAs(int index, T otherwise) {
    return ReadAs(kLocal, index, otherwise);
  }
  // Read in place: inline for a value the instance holds itself (fixed-size,
  // or a string or buffer, not linked).
  TQ_KEEP void* GetInputParameterReadDataPtr(int index) {  // null past the end
    return ReadPointer(kIn, index);
  }
  TQ_KEEP void* GetOutputParameterWriteDataPtr(int index) { return WritePointer(kOut, index); }
  TQ_KEEP void* GetLocalParameterReadDataPtr(int index) { return ReadPointer(kLocal, index); }
  TQ_KEEP void* GetLocalParameterWriteDataPtr(int index) { return WritePointer(kLocal, index); }
  // Size of the value read at index (through the link for a linked input), 0
  // past the end.
  TQ_KEEP int GetInputParameterDataSize(int index) { return ReadSize(kIn, index); }
  TQ_KEEP int GetLocalParameterDataSize(int index) { return ReadSize(kLocal, index); }

  // Owner and target: null when missing.
  TQObject* GetOwner() const { return owner_; }
  TQObject* GetTarget() const { return target_; }
  uint32_t GetVersion() const { return version_; }  // version saved with the instance
  void SetFunction(TQBehaviorFunction function) { function_ = function; }
  TQBehaviorFunction GetFunction() const { return function_; }
  uint32_t GetBehaviorFlags() const;
  TQObjectDeclaration* GetDeclaration() const;

  // host side
  void SetOwner(TQObject* owner);
  void SetTarget(TQObject* target);
  void SetVersion(uint32_t version) { version_ = version; }
  // Calls the callback with code when its mask lets the code through; gives
  // the callback's result, 0 when none was called. An exception leaving the
  // callback is caught and reported like one leaving a behavior function.
  int CallCallback(uint32_t code);
  // Runs the behavior function once; exceptions are caught, reported, and
  // count as BR_GENERIC_ERROR.
  int Execute(float deltaMs);
  bool IsScheduled() const { return scheduled_; }
  // An input was activated (by the host, a link or the block) since the
  // behavior last ran: it runs in the next frame.
  bool WasActivated() const { return activated_; }
  int GetLastResult() const { return lastResult_; }

 private:
  friend struct TQEngineAccess;

  uint32_t* Pins() const { return reinterpret_cast<uint32_t*>(storage_); }
  int IsPinActive(int index, int count, int first) const {
    return static_cast<unsigned>(index) < static_cast<unsigned>(count) &&
                   (Pins()[first + index] & TQ_PIN_ACTIVE)
               ? 1
               : 0;
  }
  // Parameter kinds of the value copies.
  enum ValueKind : int { kIn = 2, kOut = 3, kLocal = 4 };

 public:
  static constexpr unsigned kFastSlots = 16;

 private:
  const TQValueAccess& Fast(int kind, int index) const {
    return fast_[static_cast<unsigned>(kind - kIn) * kFastSlots + static_cast<unsigned>(index)];
  }
  inline int Read(int kind, int index, void* dest);
  inline int Write(int kind, int index, const void* data, int size);
  inline int ReadBounded(int kind, int index, void* dest, int capacity);
  template <typename T>
  int ReadTyped(int kind, int index, T* dest) {
    if (static_cast<unsigned>(index) < kFastSlots && dest &&
        Fast(kind, index).readSize == sizeof(T))
      TQ_LIKELY {
        std::memcpy(static_cast<void*>(dest), storage_ + Fast(kind, index).offset, sizeof(T));
        return TQ_OK;
      }
    return CopyOutCold(kind, index, static_cast<void*>(dest));
  }
  template <typename T>
  int WriteTyped(int kind, int index, const T* data, int size) {
    if (static_cast<unsigned>(index) < kFastSlots && data &&
        Fast(kind, index).writeSize == sizeof(T) &&
        (size == 0 || size >= static_cast<int>(sizeof(T))))
      TQ_LIKELY {
        std::memcpy(storage_ + Fast(kind, index).offset, static_cast<const void*>(data), sizeof(T));
        return TQ_OK;
      }
    return WriteValueCold(kind, index, static_cast<const void*>(data), size);
  }
  // The bytes of a T at offset in the storage.
  template <typename T>
  T StorageAt(uint32_t offset) const {
    T value;
    std::memcpy(static_cast<void*>(&value), storage_ + offset, sizeof(T));
    return value;
  }
  // A string or buffer the instance holds is, at its offset, a data pointer
  // then a 32-bit size and a 32-bit capacity (0 while its bytes are shared).
  static constexpr uint32_t kHeldSize = sizeof(void*);
  static constexpr uint32_t kHeldCapacity = sizeof(void*) + sizeof(uint32_t);
  void* ReadPointer(int kind, int index) {
    if (static_cast<unsigned>(index) < kFastSlots) {
      const TQValueAccess& a = Fast(kind, index);
      if (a.ownSize) return storage_ + a.offset;
      if (a.heldBuffer) return StorageAt<void*>(a.offset);
    }
    return ReadPointerCold(kind, index);
  }
  // Written in place: a string or buffer whose bytes it shares with another
  // gets its own first, out of line.
  void* WritePointer(int kind, int index) {
    if (static_cast<unsigned>(index) < kFastSlots) {
      const TQValueAccess& a = Fast(kind, index);
      if (a.ownSize) return storage_ + a.offset;
      if (a.heldBuffer && StorageAt<uint32_t>(a.offset + kHeldCapacity))
        return StorageAt<void*>(a.offset);
    }
    return WritePointerCold(kind, index);
  }
  int ReadSize(int kind, int index) {
    if (static_cast<unsigned>(index) < kFastSlots) {
      const TQValueAccess& a = Fast(kind, index);
      if (a.ownSize) return a.ownSize;
      if (a.heldBuffer) return static_cast<int>(StorageAt<uint32_t>(a.offset + kHeldSize));
    }
    return ReadSizeCold(kind, index);
  }
  template <typename T>
  T ReadAs(int kind, int index, T otherwise) {
    static_assert(std::is_trivially_copyable_v<T>, "a parameter value is copied as bytes");
    if (static_cast<unsigned>(index) < kFastSlots && Fast(kind, index).ownSize >= sizeof(T))
      TQ_LIKELY { return StorageAt<T>(Fast(kind, index).offset); }
    return ReadAsCold(kind, index, otherwise);
  }
  // Out of line, so the caller's fast path keeps the value in a register.
  template <typename T>
  [[gnu::cold, gnu::noinline]] T ReadAsCold(int kind, int index, T otherwise) {
    ReadBoundedCold(kind, index, static_cast<void*>(&otherwise), static_cast<int>(sizeof(T)));
    return otherwise;
  }
  static void CopyFixed(void* dest, const void* source, int size);

  // The general paths. The inline paths reach them through the cold calls
  // below; these three keep the form that plug-ins built against the 1.0.0
  // headers call, with the kind's first value index and count.
  int CopyOut(int kind, int first, int count, int index, void* dest);
  int WriteValue(int kind, int first, int count, int index, const void* data, int size);
  int ReadBoundedSlow(int kind, int first, int count, int index, void* dest, int capacity);
  // The same, out of the callers' way: the count of the kind is looked up
  // here, so a fast path that fails hands over nothing but what it was given.
  [[gnu::cold]] int CopyOutCold(int kind, int index, void* dest);
  [[gnu::cold]] int WriteValueCold(int kind, int index, const void* data, int size);
  [[gnu::cold]] int ReadBoundedCold(int kind, int index, void* dest, int capacity);
  [[gnu::cold]] void* ReadPointerCold(int kind, int index);
  [[gnu::cold]] int ReadSizeCold(int kind, int index);
  [[gnu::cold]] void* WritePointerCold(int kind, int index);
  void NotifyOutputParameterWritten(int index);
  void NotifyInputActivated(int index);
  inline void NoteInputActivated();        // the context runs it in the next frame
  inline void NoteOutputFired(int index);  // the context carries it along its links

  // Small fields first: they fill the end of TQObject's own bytes.
  bool scheduled_ = false;
  bool activated_ = false;
  // Its context's observer hears what a call writes: output values or
  // console lines.
  bool observed_ = false;
  uint16_t nIn_ = 0, nOut_ = 0, nInP_ = 0, nOutP_ = 0, nLoc_ = 0;
  int slot_ = -1;  // in its context's instances, which keep creation order; -1 when not listed
  uint32_t version_ = 0;
  int lastResult_ = BR_DONE;
  unsigned char* storage_ = nullptr;  // pins' flags, then the values, at layout offsets
  // The layout's access of the first kFastSlots parameters of each kind, at
  // fixed places (inputs, outputs, locals), zero past each kind's count: a
  // constant index finds its entry at a constant offset.
  const TQValueAccess* fast_ = nullptr;
  TQLayout* layout_ = nullptr;
  TQObject** members_ = nullptr;  // pin and parameter objects made so far, by layout slot
  TQObject* owner_ = nullptr;
  TQObject* target_ = nullptr;
  TQBehaviorFunction function_ = nullptr;
};

// ---------------------------------------------------------------------------
// Prototypes and declarations
// ---------------------------------------------------------------------------

// The layout a block declares once; instances are made from it.
class TQ_API TQBehaviorPrototype {
 public:
  struct Parameter {
    std::string name;
    bool hasName = false;
    TQGUID type;
    std::string defaultText;
    bool hasDefault = false;
    bool isSetting = false;
  };

  explicit TQBehaviorPrototype(const char* name);

  // Each Declare* appends and gives the index within its kind (locals and
  // settings share one range). A null name declares an unnamed parameter;
  // a null default text leaves the value at the type's zero.
  int DeclareInput(const char* name);
  int DeclareOutput(const char* name);
  int DeclareInParameter(const char* name, TQGUID type, const char* defaultText = nullptr);
  int DeclareOutParameter(const char* name, TQGUID type, const char* defaultText = nullptr);
  int DeclareLocalParameter(const char* name, TQGUID type, const char* defaultText = nullptr);
  int DeclareSetting(const char* name, TQGUID type, const char* defaultText = nullptr);
  void SetFlags(uint32_t flags) { flags_ = flags; }
  void SetBehaviorFlags(uint32_t flags) { behaviorFlags_ = flags; }
  void SetFunction(TQBehaviorFunction function) { function_ = function; }
  void SetBehaviorCallbackFct(TQBehaviorCallback callback, uint32_t codeMask = 0xFFFFFFFF,
                              void* argument = nullptr);

  // host side
  const std::string& GetName() const { return name_; }
  const std::vector<std::string>& GetInputs() const { return inputs_; }
  const std::vector<std::string>& GetOutputs() const { return outputs_; }
  const std::vector<Parameter>& GetInParameters() const { return inParams_; }
  const std::vector<Parameter>& GetOutParameters() const { return outParams_; }
  const std::vector<Parameter>& GetLocalParameters() const { return locals_; }
  uint32_t GetFlags() const { return flags_; }
  uint32_t GetBehaviorFlags() const { return behaviorFlags_; }
  TQBehaviorFunction GetFunction() const { return function_; }
  TQBehaviorCallback GetCallback() const { return callback_; }
  uint32_t GetCallbackMask() const { return callbackMask_; }
  void* GetCallbackArgument() const { return callbackArg_; }

 private:
  std::string name_;
  std::vector<std::string> inputs_, outputs_;
  std::vector<Parameter> inParams_, outParams_, locals_;
  uint32_t flags_ = 0;
  uint32_t behaviorFlags_ = 0;
  TQBehaviorFunction function_ = nullptr;
  TQBehaviorCallback callback_ = nullptr;
  uint32_t callbackMask_ = 0;
  void* callbackArg_ = nullptr;
  friend struct TQEngineAccess;
  uint64_t serial_;  // unique in the process: a layout made from it is known by it
};

// Null when the engine cannot make one (null name, or creation refused by
// TQSetCreationFailure).
TQ_API TQBehaviorPrototype* CreateTQBehaviorPrototype(const char* name);

// A plain record describing a block. It owns the prototype built from it.
class TQ_API TQObjectDeclaration {
 public:
  explicit TQObjectDeclaration(const char* name);
  ~TQObjectDeclaration();
  TQObjectDeclaration(const TQObjectDeclaration&) = delete;
  TQObjectDeclaration& operator=(const TQObjectDeclaration&) = delete;

  void SetDescription(const char* text) { description_ = text ? text : ""; }
  void SetCategory(const char* text) { category_ = text ? text : ""; }
  void SetType(int type) { type_ = type; }
  void SetGuid(TQGUID guid) { guid_ = guid; }
  void SetAuthorGuid(TQGUID guid) { authorGuid_ = guid; }
  void SetAuthorName(const char* text) { author_ = text ? text : ""; }
  void SetVersion(uint32_t version) { version_ = version; }
  void SetCreationFunction(TQPrototypeCreationFunction f) { creation_ = f; }
  void SetCompatibleClassId(int id) { compatibleClass_ = id; }
  void NeedManager(TQGUID manager) { managers_.push_back(manager); }

  const std::string& GetName() const { return name_; }
  const std::string& GetDescription() const { return description_; }
  const std::string& GetCategory() const { return category_; }
  int GetType() const { return type_; }
  TQGUID GetGuid() const { return guid_; }
  TQGUID GetAuthorGuid() const { return authorGuid_; }
  const std::string& GetAuthorName() const { return author_; }
  uint32_t GetVersion() const { return version_; }
  TQPrototypeCreationFunction GetCreationFunction() const { return creation_; }
  int GetCompatibleClassId() const { return compatibleClass_; }
  const std::vector<TQGUID>& GetNeededManagers() const { return managers_; }

  // The prototype, built on the first call by the creation function. Default
  // texts are checked against the context's parameter manager; a text that
  // does not parse is a console line naming the block, the parameter, the
  // text and what was expected. Null (with a console line) when the creation
  // function fails or gives no prototype.
  TQBehaviorPrototype* GetPrototype(TQContext* context);

 private:
  std::string name_, description_, category_, author_;
  int type_ = 0;
  TQGUID guid_, authorGuid_;
  uint32_t version_ = 0;
  TQPrototypeCreationFunction creation_ = nullptr;
  int compatibleClass_ = 0;
  std::vector<TQGUID> managers_;
  TQBehaviorPrototype* prototype_ = nullptr;
  bool built_ = false;
};

// Null when the engine cannot make one (null name, or refused by
// TQSetCreationFailure). The caller owns the declaration.
TQ_API TQObjectDeclaration* CreateTQObjectDeclaration(const char* name);
// Appends to the registry; a null declaration is not stored.
TQ_API void TQStoreDeclaration(XArray<TQObjectDeclaration*>* registry,
                               TQObjectDeclaration* declaration);

// Destroys an object of its context (parameters removed from a behavior,
// scene objects). Null is ignored.
TQ_API int TQDestroyObject(TQObject* object, uint32_t flags = 0, void* dependencies = nullptr);

// ---------------------------------------------------------------------------
// The plug-in info record
// ---------------------------------------------------------------------------

// The kinds a module of building blocks hands over: the engine files the
// module, each declaration and each prototype under them. Every block of a
// module of building blocks gives these same four.
constexpr int TQ_PLUGIN_TYPE_BEHAVIORS = 4;          // TQPluginInfo::Type
constexpr int TQ_DECLARATION_TYPE_BEHAVIOR = 4;      // TQObjectDeclaration::SetType
constexpr int TQ_COMPATIBLE_CLASS_BEHAVIOR = 19;     // TQObjectDeclaration::SetCompatibleClassId
constexpr uint32_t TQ_PROTOTYPE_FLAGS_BEHAVIOR = 1;  // TQBehaviorPrototype::SetFlags
// A prototype-creation function's result when it could make no prototype
// (it stores nothing); 0 when it handed one back.
constexpr int TQ_PROTOTYPE_NOT_MADE = -6;

struct TQPluginInfo {
  TQGUID Guid;
  char Extension[4] = {0, 0, 0, 0};
  XString Description;
  XString Author;
  XString Summary;
  uint32_t Version = 0;
  TQPluginFunction StartUpFunction = nullptr;
  int Type = 0;
  TQPluginFunction ShutDownFunction = nullptr;
};

// The three exported entry points of a plug-in module, by these names.
using TQGetPluginInfoCountFn = int (*)();
using TQGetPluginInfoFn = TQPluginInfo* (*)(int index);
using TQRegisterBehaviorDeclarationsFn = void (*)(XArray<TQObjectDeclaration*>* registry);

// ---------------------------------------------------------------------------
// Managers, messages, parameter types, render context
// ---------------------------------------------------------------------------

class TQ_API TQBaseManager {
 public:
  TQBaseManager(TQGUID guid, const char* name) : guid_(guid), name_(name ? name : "") {}
  virtual ~TQBaseManager() = default;
  TQGUID GetGuid() const { return guid_; }
  const char* GetManagerName() const { return name_.c_str(); }

 private:
  TQGUID guid_;
  std::string name_;
};

// The optional editing manager (EDITOR_MANAGER_GUID). The host provides it.
class TQ_API TQEditorManager : public TQBaseManager {
 public:
  TQEditorManager() : TQBaseManager(EDITOR_MANAGER_GUID, "Editor Manager") {}
  virtual int EditBehavior(TQBehavior* behavior, int flags) = 0;
};

// A message as the host sees it after delivery.
struct TQMessage {
  int type = 0;
  TQObject* receiver = nullptr;
  TQObject* sender = nullptr;
  int frame = 0;
};

// Message types: one identifier per name for the life of the context
// (identifiers count from 0 in order of first registration). Sent messages are
// queued and delivered at the end of the frame.
class TQ_API TQMessageManager {
 public:
  explicit TQMessageManager(TQContext* context);
  int AddMessageType(const char* name);            // -1 for a null name
  const char* GetMessageTypeName(int type) const;  // null when unknown
  int GetMessageTypeCount() const { return static_cast<int>(names_.size()); }
  // TQ_OK; TQ_ERR_INVALID_ARGUMENT (with a console line) for an unknown type,
  // or a receiver or sender of another context (messages stay within one).
  // Inline: a known type between the receiver and sender of the last message
  // sent, queued where the queue has room, is a few compares and a store;
  // other ends are checked once out of line.
  TQ_KEEP int SendMessageSingle(int type, TQObject* receiver, TQObject* sender = nullptr) {
    if (QueueInline(type, receiver, sender)) TQ_LIKELY {
        return TQ_OK;
      }
    return SendMessageSlow(type, receiver, sender);
  }

  // engine internal
  std::vector<TQMessage>& Queue() { return queue_; }
  // An object going away is no longer a checked end.
  void Forget(const TQObject* object) {
    const auto address = reinterpret_cast<uintptr_t>(object);
    if (checked_[0] == address || checked_[1] == address) checked_[0] = checked_[1] = 0;
  }

 private:
  friend class TQContext;        // keeps frame_ in step with its frames
  friend struct TQDirectAccess;  // block_storage.h: a direct call's send
  // The inline send: whether the message was queued.
  [[gnu::always_inline]] bool QueueInline(int type, TQObject* receiver, TQObject* sender) {
    if (static_cast<unsigned>(type) < typeCount_ && queue_.size() != queue_.capacity() &&
        reinterpret_cast<uintptr_t>(receiver) == checked_[0] &&
        reinterpret_cast<uintptr_t>(sender) == checked_[1])
      TQ_LIKELY {
        queue_.push_back(TQMessage{type, receiver, sender, frame_});
        return true;
      }
    return false;
  }
  [[gnu::cold]] int SendMessageSlow(int type, TQObject* receiver, TQObject* sender);
  // Queues a message between ends found to be of this context, which the
  // inline send then takes unasked.
  int QueueChecked(int type, TQObject* receiver, TQObject* sender);
  // What the inline send leaves of a message sent by a call of b. An end that
  // is b's own owner or target is an object of b's context (b names only
  // those, and forgets each as it goes), so when b is of this manager's
  // context the live set is not asked of it; any other end is.
  [[gnu::cold]] int SendFromInstance(const TQBehavior& b, int type, TQObject* receiver,
                                     TQObject* sender);

  TQContext* context_;
  std::vector<std::string> names_;
  std::vector<TQMessage> queue_;
  int frame_ = 0;           // the context's frame number, stamped on each message
  unsigned typeCount_ = 0;  // names_.size(), as the inline send compares it
  // The addresses of the receiver and sender of the last message sent, both
  // null or objects of this context; forgotten when either goes, so no other
  // object can take their place unchecked. Kept as numbers: the queue's
  // stores of pointers cannot change them, so a block that sends several
  // messages between the same ends reads them once.
  uintptr_t checked_[2] = {0, 0};
};

// A registered parameter type. Size 0 means variable (string, raw buffer).
struct TQParameterTypeDesc {
  TQGUID Guid;
  XString TypeName;
  int DefaultSize = 0;
  uint32_t dwFlags = 0;
  bool IsFlags = false;
  std::vector<std::pair<std::string, uint32_t>> FlagNames;  // flags types, in definition order
};

// Every built-in type of the type table and the flags types registered at
// run time, with their text forms both ways.
class TQ_API TQParameterManager {
 public:
  TQParameterManager();
  // Definition text "Name=1,Name=2". TQ_OK; TQ_ERR_ALREADY_REGISTERED (the
  // existing type stays as it is); TQ_ERR_PARSE for a bad definition.
  int RegisterNewFlags(TQGUID guid, const char* name, const char* definition);
  TQParameterTypeDesc* GetParameterTypeDescription(TQGUID guid);  // null if not registered
  TQParameterTypeDesc* GetParameterTypeDescriptionByName(const char* name);
  int UnRegisterParameterType(TQGUID guid);  // TQ_OK or TQ_ERR_NOT_FOUND

  // Text forms. Flags: names joined by commas, matched without regard to
  // case, or a number; a name the type does not define is an error naming it
  // and the type. Errors say what was expected.
  bool TextToValue(TQGUID type, const char* text, std::vector<uint8_t>& out, std::string& error);
  std::string ValueToText(TQGUID type, const void* data, int size);
  std::string TypeName(TQGUID type);  // "0x%08X,0x%08X" when unknown

 private:
  std::vector<std::unique_ptr<TQParameterTypeDesc>> types_;  // stable addresses
};

class TQ_API TQRenderContext {
 public:
  // The 3D view: with screenRelative in screen coordinates, otherwise
  // relative to its own window (left and top 0).
  void GetWindowRect(LuRect& rect, int screenRelative = 0) const;
  void SetWindowRect(const LuRect& screenRect) { rect_ = screenRect; }  // host side

 private:
  LuRect rect_{0, 0, 640, 480};
};

// ---------------------------------------------------------------------------
// The context: one engine
// ---------------------------------------------------------------------------

class TQ_API TQContext {
  friend struct TQDirectAccess;  // block_storage.h

 public:
  TQContext();
  ~TQContext();
  TQContext(const TQContext&) = delete;
  TQContext& operator=(const TQContext&) = delete;

  // --- plug-in side
  // Null if absent. The common question, the built-in input manager with none
  // registered over it, is answered inline.
  TQBaseManager* GetManagerByGuid(TQGUID guid) {
    if (guid == INPUT_MANAGER_GUID && inputBase_) return inputBase_;
    return FindManager(guid);
  }
  // One line; the text is not a format. The observer hears it, and the
  // context keeps the last lines written up to its bound (host_interface.h).
  void OutputToConsoleEx(const char* text, int beep = 0);
  TQMessageManager* GetMessageManager();
  TQParameterManager* GetParameterManager();
  TQRenderContext* GetPlayerRenderContext();  // null when the host has none
  int DestroyObject(TQObject* object, uint32_t flags = 0, void* dependencies = nullptr);

  // --- host side
  TQInputManager* GetInputManager();             // the built-in one, present or not
  void SetInputManagerPresent(bool present);     // absent: GetManagerByGuid gives null
  void RegisterManager(TQBaseManager* manager);  // not owned; replaces one of the same guid
  void UnregisterManager(TQGUID guid);
  void SetRenderContextPresent(bool present);
  TQRenderContext& RenderContext();
  // Every block call through the instance's checked calls, which bound every
  // index and size (for a host that distrusts a block's storage, and for
  // tests that hold the two paths side by side); off by default.
  void SetCheckedCalls(bool checked);
  bool GetCheckedCalls() const;

  TQObject* CreateSceneObject(const char* name);
  // Makes an instance from the declaration's prototype, every default text
  // parsed, version = the declaration's, then calls CB_CREATE. Null (with a
  // console line) when there is no prototype.
  TQBehavior* CreateBehavior(TQObjectDeclaration* declaration, const char* name = nullptr);
  // Saved state and restoring it. LoadBehavior replaces the instance's version,
  // pins (links kept by position) and parameters with the saved ones, resets
  // its function to the prototype's, runs it in the next frame when it was
  // running when saved, then calls CB_LOAD. Nothing changes when
  // the saved state names another declaration (TQ_ERR_INVALID_ARGUMENT).
  TQSavedBehavior SaveBehavior(TQBehavior* behavior);
  int LoadBehavior(TQBehavior* behavior, const TQSavedBehavior& saved, std::string* error);

  // TQ_OK, TQ_ERR_INVALID_INDEX, or TQ_ERR_INVALID_ARGUMENT for a null instance.
  int LinkPins(TQBehavior* from, int output, TQBehavior* to, int input);
  int LinkParameter(TQBehavior* to, int inParam, TQBehavior* from, int outParam);

  // One frame: the input manager takes the device's snapshot for deltaMs; every
  // instance that had an input activated since it last ran, or that returned
  // anything but BR_DONE last time it ran, is called once, in creation order; outputs active after
  // the calls activate their linked inputs for the next frame and are cleared; queued messages are
  // delivered.
  void RunFrame(float deltaMs);
  int GetFrameNumber() const;  // frames run so far

  // The observer, null for none, and what it hears (host_interface.h). Set
  // through a pointer to its own class, it hears the events whose handlers
  // that class overrides; through a TQObserver*, every event; through
  // SetObserverHearing, the TQ_HEAR_ bits given.
  void SetObserver(TQObserver* observer);
  template <typename Observer>
  void SetObserver(Observer* observer);
  void SetObserverHearing(TQObserver* observer, uint32_t hearing);
  TQObserver* GetObserver() const { return observer_; }
  uint32_t GetObserverHearing() const { return hearing_; }  // 0 without an observer
  // A count of the changes of instances' layouts in this context (an edit of
  // an instance's pins or parameters, a load, an instance made or destroyed),
  // wrapping at 2^32: while it stays the same, each instance's output
  // parameter of an index is the same object, of the same type.
  uint32_t GetLayoutChanges() const { return layoutChanges_; }
  // The console (host_interface.h): the lines kept, oldest first, at most
  // the bound (1024 unless set). A bound below the lines kept drops the
  // oldest at once. TakeConsole appends the kept lines to out, oldest first,
  // empties the console and gives how many; the console keeps its slots.
  // Hosts built against the 1.0.0 headers still find GetConsole giving a
  // vector of the kept lines.
  [[gnu::abi_tag("view")]] TQConsoleView GetConsole() const;
  size_t TakeConsole(std::vector<TQConsoleLine>& out);
  void SetConsoleLimit(size_t lines);
  size_t GetConsoleLimit() const;
  uint64_t GetConsoleDropped() const;  // lines dropped since the context was made
  const std::vector<TQMessage>& GetDeliveredMessages() const;  // last frame's
  const std::vector<TQBehavior*>& GetBehaviors() const;        // in creation order
  TQBehavior* GetCurrentBehavior() const { return current_; }  // during a call

  // The engine's own state (engine_internal.h).
  struct State;

 private:
  friend struct TQEngineAccess;
  TQBaseManager* FindManager(TQGUID guid);

  State* state_;
  // What the inline calls of blocks read and write: instances whose input was
  // activated since they last ran, and outputs that fired, in this frame.
  friend class TQBehavior;
  std::vector<uint32_t> activatedSlots_;
  std::vector<TQFiredOutput> firedOutputs_;
  // What the inline plug-in calls read. inputBase_ is the answer to a
  // question for the input manager: the built-in one, when it is present
  // with no manager registered over it; null sends the question the general
  // way. Plug-ins built against the earlier headers read the two flags
  // first, so they stay, and a context keeps the size and fields that hosts
  // built against those headers make it with.
  TQBaseManager* inputBase_;
  bool inputPresent_ = true;
  bool managersRegistered_ = false;
  uint16_t hearing_ = 0;        // the observer's TQ_HEAR_ bits, in bytes the flags left free
  uint32_t layoutChanges_ = 0;  // in the bytes before observer_ that its alignment left free
  TQObserver* observer_ = nullptr;
  TQBehavior* current_ = nullptr;
  void AnswerInput();
};

// What the host sees of a frame. Calls come during RunFrame, in order: the
// start; for each call, its writes and console lines as they happen, its
// result, then its outputs active after it; the inputs the fired outputs
// activate through their links, in the order of the instances and of their
// outputs; the messages delivered; the end.
//
// An observer changes no call's path: an instance that runs direct on its
// storage (blocks/block_view.h) runs direct whether or not one listens, and
// what the observer hears comes from that path. An observer hears only the
// events it asks for (the TQ_HEAR_ bits, block_interface.h): set through a
// pointer to its own class, those whose handlers the class overrides, so an
// observer that overrides nothing adds next to nothing to a frame and one
// that hears only results pays only for them. An observer that hears writes
// or console lines may edit an instance while it hears one; the call then
// goes on through the instance's checked calls.
class TQObserver {
 public:
  virtual ~TQObserver() = default;
  virtual void OnFrameStart(int /*frame*/) {}
  virtual void OnInputActivated(TQBehavior* /*behavior*/, int /*input*/, bool /*byLink*/) {}
  virtual void OnOutputFired(TQBehavior* /*behavior*/, int /*output*/) {}
  virtual void OnOutputParameterWritten(TQBehavior* /*behavior*/, int /*index*/) {}
  virtual void OnMessage(const TQMessage& /*message*/) {}
  virtual void OnConsoleLine(const TQConsoleLine& /*line*/) {}
  virtual void OnResult(TQBehavior* /*behavior*/, int /*result*/) {}
  virtual void OnException(TQBehavior* /*behavior*/, const char* /*what*/) {}
  virtual void OnFrameEnd(int /*frame*/) {}
};

// ---------------------------------------------------------------------------
// Inline fast paths of the per-call value copies and pin activations
// ---------------------------------------------------------------------------

// Sizes known at compile time become plain moves. Inlined into a read of a
// 4-byte variable, the 8- and 12-byte cases look like overflows to the
// compiler; they are taken only for parameters declared that large.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
inline void TQBehavior::CopyFixed(void* dest, const void* source, int size) {
  switch (size) {
    case 4:
      std::memcpy(dest, source, 4);
      break;
    case 8:
      std::memcpy(dest, source, 8);
      break;
    case 12:
      std::memcpy(dest, source, 12);
      break;
    default:
      std::memmove(dest, source, static_cast<size_t>(size));
  }
}

// A read of a fixed-size value the instance holds in its own storage, as
// declared: one compare of the index, one of the size, a fixed move.
inline int TQBehavior::Read(int kind, int index, void* dest) {
  if (static_cast<unsigned>(index) < kFastSlots && dest) {
    const TQValueAccess& a = Fast(kind, index);
    if (a.readSize) TQ_LIKELY {
        CopyFixed(dest, storage_ + a.offset, a.readSize);
        return TQ_OK;
      }
  }
  return CopyOutCold(kind, index, dest);
}

// A write of 0 bytes or at least the declared size moves exactly the declared
// size, as the general path would.
inline int TQBehavior::Write(int kind, int index, const void* data, int size) {
  if (static_cast<unsigned>(index) < kFastSlots && data) {
    const TQValueAccess& a = Fast(kind, index);
    if (a.writeSize && (size == 0 || size >= a.writeSize)) TQ_LIKELY {
        CopyFixed(storage_ + a.offset, data, a.writeSize);
        return TQ_OK;
      }
  }
  return WriteValueCold(kind, index, data, size);
}

inline int TQBehavior::ReadBounded(int kind, int index, void* dest, int capacity) {
  if (static_cast<unsigned>(index) < kFastSlots && dest && capacity > 0) {
    const TQValueAccess& a = Fast(kind, index);
    if (a.ownSize >= capacity) TQ_LIKELY {
        std::memcpy(dest, storage_ + a.offset, static_cast<size_t>(capacity));
        return capacity;
      }
  }
  return ReadBoundedCold(kind, index, dest, capacity);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline void TQBehavior::NoteInputActivated() {
  activated_ = true;
  TQContext* context = GetContext();
  if (slot_ >= 0 && context) context->activatedSlots_.push_back(static_cast<uint32_t>(slot_));
}

inline void TQBehavior::NoteOutputFired(int index) {
  TQContext* context = GetContext();
  if (slot_ >= 0 && context)
    context->firedOutputs_.push_back(TQFiredOutput{static_cast<uint32_t>(slot_), index});
}

// The observer hears every successful write, whichever path made it.
inline int TQBehavior::SetOutputParameterValue(int index, const void* data, int size) {
  int result = Write(kOut, index, data, size);
  if (result == TQ_OK && observed_) NotifyOutputParameterWritten(index);
  return result;
}

// Activating an input is an event for its behavior, whether or not the pin
// was already active: a block that left "On" set and stopped on "Off" starts
// again when "On" is activated anew.
inline int TQBehavior::ActivateInput(int index, int active) {
  if (static_cast<unsigned>(index) >= nIn_) return TQ_ERR_INVALID_INDEX;
  uint32_t& flags = Pins()[index];
  const bool wasActive = (flags & TQ_PIN_ACTIVE) != 0;
  if (!active) {
    flags &= ~TQ_PIN_ACTIVE;
    return TQ_OK;
  }
  flags |= TQ_PIN_ACTIVE;
  if (!activated_) NoteInputActivated();
  // The host starting an instance between frames is part of what the observer
  // sees; a block clearing or setting inputs during a call is not.
  TQContext* context = GetContext();
  if (!wasActive && context && !context->GetCurrentBehavior() &&
      (context->GetObserverHearing() & TQ_HEAR_INPUT_ACTIVATIONS))
    NotifyInputActivated(index);
  return TQ_OK;
}

// An output that becomes active goes on the frame's list of fired outputs,
// so carrying outputs along their links visits only those that fired.
inline int TQBehavior::ActivateOutput(int index, int active) {
  if (static_cast<unsigned>(index) >= nOut_) return TQ_ERR_INVALID_INDEX;
  uint32_t& flags = Pins()[nIn_ + index];
  if (!active) {
    flags &= ~TQ_PIN_ACTIVE;
  } else if (!(flags & TQ_PIN_ACTIVE)) {
    flags |= TQ_PIN_ACTIVE;
    NoteOutputFired(index);
  }
  return TQ_OK;
}
