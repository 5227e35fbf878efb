#include "ui/Backend.h"
namespace ui::detail {
std::unique_ptr<Backend> MakeNativeBackend() { return nullptr; }
BackendKind NativeKind() { return BackendKind::Fltk; }
}
