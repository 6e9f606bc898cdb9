/*
 * Builds the Add/Remove Games dialog and keeps three sequences in step: names_, ids_ and the rows
 * of the ticked list and the hidden identifier list, all appended together in OnCreate(). Creation
 * ends by running OnCreate() through the dispatcher, which downloads and splits the list, fills
 * the rows and ticks the games already stored. Save, also dispatched, rewrites each listed game's
 * stored value from its tick; Cancel only closes.
 */
#include "ui/game_list_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "crypto/string_cipher.h"
#include "net/game_list_text.h"
#include "net/http_client.h"
#include "net/service_client.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "ui/layout.h"
#include "ui/qt_text.h"

namespace kestrava {

namespace {

// This dialog was laid out at 120 pixels per inch.
constexpr double kLayoutDpi = 120;

}  // namespace

GameListDialog::GameListDialog(QWidget* owner, settings::Registry& registry, Download download,
                               Dispatcher dispatch, ListChanged listChanged)
    : QDialog(owner),
      registry_(registry),
      download_(std::move(download)),
      dispatch_(std::move(dispatch)),
      listChanged_(std::move(listChanged)) {
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Add/Remove Games"));
  const double scale = ui::LayoutScale(owner, kLayoutDpi);
  setFont(ui::WindowFont(13, scale));
  auto at = [scale](QWidget* w, const char* name, QRect laidOut) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(ui::Scaled(laidOut, scale));
  };

  gameChecks_ = new QListWidget(this);
  at(gameChecks_, "gameChecks", QRect(24, 16, 313, 169));
  gameChecks_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gameChecks_->setUniformItemSizes(true);
  gameIdList_ = new QListWidget(this);
  at(gameIdList_, "gameIdList", QRect(136, 128, 121, 49));
  gameIdList_->hide();
  downloadedText_ = new QPlainTextEdit(this);
  at(downloadedText_, "downloadedText", QRect(16, 120, 89, 57));
  downloadedText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  downloadedText_->hide();
  saveButton_ = new QPushButton(QStringLiteral("Save"), this);
  at(saveButton_, "saveButton", QRect(72, 200, 75, 25));
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  at(cancelButton_, "cancelButton", QRect(216, 200, 75, 25));
  // Enter in the list must not save by accident.
  saveButton_->setAutoDefault(false);
  cancelButton_->setAutoDefault(false);
  onlineNote_ =
      new QLabel(QStringLiteral("Please note you must be online to view game list."), this);
  at(onlineNote_, "onlineNote", QRect(32, 232, 0, 0));
  // Sizes the label, placed with zero size, to its one line of text in the dialog's font.
  onlineNote_->adjustSize();
  setTabOrder(gameChecks_, saveButton_);
  setTabOrder(saveButton_, cancelButton_);
  // resize rather than a fixed size, so unlike the other windows this one can be resized; the
  // widgets keep their places.
  resize(ui::Scaled(370, scale), ui::Scaled(291, scale));

  // Save runs through the dispatcher so that a registry or cipher error reaches the exception
  // hook; Cancel only closes and is called directly.
  connect(saveButton_, &QPushButton::clicked, this,
          [this] { dispatch_([this] { OnSaveClicked(); }); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { OnCancelClicked(); });

  // Last, because OnCreate() fills the widgets made above.
  dispatch_([this] { OnCreate(); });
}

GameListDialog::Download GameListDialog::ServiceDownload(net::EventPump& pump) {
  auto client = std::make_shared<net::HttpClient>(net::GameListClientConfig(), &pump);
  // The shared client is captured by value, so every copy of the returned function keeps it alive;
  // each call makes a fresh request.
  return [client] { return net::RequestGameList(*client); };
}

void GameListDialog::OnCreate() {
  // A throw here leaves names_, ids_ and both lists untouched.
  const std::string text = download_();
  const std::vector<std::string> lines = net::SplitGameListLines(text);
  QStringList shownLines;
  for (const std::string& line : lines) shownLines << ui::ToQt(line);
  // The split lines, joined again with LF, are kept only in the hidden text view.
  downloadedText_->setPlainText(shownLines.join(QLatin1Char('\n')));

  // Row i of both lists is appended in the same pass as names_[i] and ids_[i], which the ticking
  // below and Save rely on when they read item(i).
  for (const net::GameListEntry& entry : net::PairGameListLines(lines)) {
    names_.push_back(entry.name);
    ids_.push_back(entry.identifier);
    auto* item = new QListWidgetItem(ui::ToQt(entry.name), gameChecks_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    gameIdList_->addItem(ui::ToQt(entry.identifier));
  }

  // The list is complete before the settings are read, so a settings file
  // that cannot be read leaves every game listed, only unticked.
  settings::RegistryKey key = registry_.OpenKey(settings::kGamesKey, true);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // The registry matches value names without regard to letter case.
    if (key.ValueExists(names_[i])) gameChecks_->item(int(i))->setCheckState(Qt::Checked);
  }
  key.Close();
}

void GameListDialog::OnSaveClicked() {
  // Told first: a save that fails part-way may still have changed the list.
  if (listChanged_) listChanged_();
  settings::RegistryKey key = registry_.OpenKey(settings::kGamesKey, true);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::string& name = names_[i];
    // Deleting first makes the stored name take the listed spelling.
    if (key.ValueExists(name)) key.DeleteValue(name);
    if (gameChecks_->item(int(i))->checkState() == Qt::Checked) {
      // The stored value is the identifier encrypted with the fixed pass phrase; an unticked game
      // ends with no value at all.
      key.WriteString(name, crypto::EncryptText(cipher_, ids_[i], settings::kGameIdPassPhrase));
    }
  }
  key.Close();
  // Reached only after every name was handled; a throw above leaves the dialog open.
  close();
}

void GameListDialog::OnCancelClicked() {
  close();
}

}  // namespace kestrava
