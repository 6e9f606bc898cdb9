#pragma once

// GameListDialog, "Add/Remove Games": shows the games that the service knows,
// ticks those already chosen, and on "Save" stores the ticked ones (their
// identifiers encrypted) and removes the unticked ones from the settings.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "crypto/blowfish.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kestrava {

namespace net {
class EventPump;
}
namespace settings {
class Registry;
}

class GameListDialog : public QDialog {
  Q_OBJECT

 public:
  // Fetches the game list text; errors are thrown.
  using Download = std::function<std::string()>;
  // Runs a handler so that its errors reach the program's exception hook.
  using Dispatcher = std::function<void(const std::function<void()>&)>;
  // Told on "Save" that the stored game list changed.
  using ListChanged = std::function<void()>;

  // Creating the dialog runs its creation step: the download and the filling
  // of the list. A failed download goes to `dispatch` and leaves the list
  // empty; the dialog is usable all the same.
  GameListDialog(QWidget* owner, settings::Registry& registry, Download download,
                 Dispatcher dispatch, ListChanged listChanged);

  // The download of the dialog's own HTTP client (the game list client's
  // settings) from the configured service, keeping the windows alive
  // through `pump` while it waits; the client lives as long as the returned
  // function.
  static Download ServiceDownload(net::EventPump& pump);

  void OnCreate();
  void OnSaveClicked();    // "Save"
  void OnCancelClicked();  // "Cancel"

  // The display names, each with its tick.
  QListWidget* GameChecks() const { return gameChecks_; }
  // Hidden: the game identifiers, row by row beside GameChecks().
  QListWidget* GameIdList() const { return gameIdList_; }
  QPushButton* SaveButton() const { return saveButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 private:
  settings::Registry& registry_;
  Download download_;
  Dispatcher dispatch_;
  ListChanged listChanged_;
  crypto::Blowfish cipher_;
  // The names and identifiers byte for byte as downloaded; the two lists
  // show them, and row i of each list is entry i here.
  std::vector<std::string> names_;
  std::vector<std::string> ids_;

  QListWidget* gameChecks_;
  QListWidget* gameIdList_;
  QPlainTextEdit* downloadedText_;  // hidden; the downloaded text, line by line
  QPushButton* saveButton_;
  QPushButton* cancelButton_;
  QLabel* onlineNote_;
};

}  // namespace kestrava
