/*
 * Stores status text and, once a view is attached, notifies it immediately.
 */
#include "app/form_state.h"

#include "app/ports.h"

namespace kestrava {

void FormState::SetStatus(const std::string& text) {
  status = text;
  if (view != nullptr) view->StatusChanged(text);
}

}  // namespace kestrava
