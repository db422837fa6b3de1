/*
 * Keeps settings in INI files through QSettings. OpenKey turns a key into a file and a group and,
 * once its checks pass, installs the QSettings object that ValueExists, ReadString and WriteString
 * then use. That pointer is the mark of an open key: while it is null, ReadString gives the
 * default and WriteString throws. CloseKey flushes and drops it.
 */
#include "platform/core/Settings.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringConverter>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#include "platform/core/TypInfo.h"

namespace ampwise {

namespace {

// Creates `path` and its parents (mode 0700 for what is created); false on failure.
bool MakeFolders(const std::string& path)
{
  // Searching from 1 skips the root slash: "/a/b" makes "/a" first, then the whole path once find
  // gives npos.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      break;
  }
  // EEXIST also comes from a plain file of that name, so the end result is checked to be a folder.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsValidUtf8(const AnsiString& value)
{
  QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
  // Stateless makes a sequence cut off at the end an error. The decoding runs on the assignment to
  // the QString, so hasError() has to be asked after it.
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

}  // namespace

std::string ConfigHome()
{
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/')
    return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "") + "/.config";
}

struct TRegistry::TImpl {
  std::unique_ptr<QSettings> Settings;
  std::string FileName;
};

TClass TRegistry::StaticClass()
{
  return DefineClass<TRegistry, TObject>("TRegistry");
}

TRegistry::TRegistry() : FImpl(std::make_unique<TImpl>()) {}

TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate)
{
  // Closing first means that a failed open leaves no key open, rather than the previous one.
  CloseKey();
  // "SOFTWARE\Org\App\View\Font" ends as the file Org/App.ini and the group "View/Font"; empty
  // segments are dropped.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= key.size()) {
    size_t end = key.find('\\', i);
    if (end == std::string::npos)
      end = key.size();
    if (end > i)
      parts.push_back(key.substr(i, end - i));
    i = end + 1;
  }
  if (!parts.empty() && SameText(parts[0], "SOFTWARE"))
    parts.erase(parts.begin());
  if (parts.size() < 2)
    return false;
  // The segments become parts of a path, so one that would climb or add a folder level is refused.
  for (const std::string& p : parts)
    if (p == "." || p == ".." || p.find('/') != std::string::npos)
      return false;
  std::string folder = ConfigHome() + "/" + parts[0];
  std::string file = folder + "/" + parts[1] + ".ini";
  QString group;
  for (size_t k = 2; k < parts.size(); ++k)
    group += (group.isEmpty() ? "" : "/") + QString::fromUtf8(parts[k].data(), static_cast<qsizetype>(parts[k].size()));

  struct stat st;
  bool exists = ::stat(file.c_str(), &st) == 0;
  if (!exists && !canCreate)
    return false;
  if (canCreate && !MakeFolders(folder))
    return false;
  auto settings = std::make_unique<QSettings>(QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())),
                                              QSettings::IniFormat);
  if (settings->status() != QSettings::NoError)
    return false;
  if (!group.isEmpty()) {
    // Asked before beginGroup(), after which childGroups() would list the groups inside the key
    // instead.
    if (!canCreate && !settings->childGroups().contains(group.section('/', 0, 0)))
      return false;
    settings->beginGroup(group);
  }
  FImpl->Settings = std::move(settings);
  FImpl->FileName = file;
  return true;
}

void TRegistry::CloseKey()
{
  if (FImpl->Settings)
    FImpl->Settings->sync();
  FImpl->Settings.reset();
  FImpl->FileName.clear();
}

bool TRegistry::KeyOpen() const
{
  return FImpl->Settings != nullptr;
}

std::string TRegistry::FileName() const
{
  return FImpl->FileName;
}

bool TRegistry::ValueExists(const AnsiString& name) const
{
  return FImpl->Settings && FImpl->Settings->contains(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

AnsiString TRegistry::ReadString(const AnsiString& name, const AnsiString& defaultValue) const
{
  if (!FImpl->Settings)
    return defaultValue;
  QVariant value = FImpl->Settings->value(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  if (!value.isValid())
    return defaultValue;
  // WriteString stores bytes that are not valid UTF-8 this way. The test must come before the
  // QString conversion, which a QByteArray also allows but which would change such bytes.
  if (value.typeId() == QMetaType::QByteArray) {
    QByteArray bytes = value.toByteArray();
    return AnsiString(bytes.constData(), static_cast<size_t>(bytes.size()));
  }
  if (!value.canConvert<QString>())
    return defaultValue;
  QByteArray utf8 = value.toString().toUtf8();
  return AnsiString(utf8.constData(), static_cast<size_t>(utf8.size()));
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value)
{
  auto fail = [&] { throw ERegistryException("Failed to set data for '" + name + "'"); };
  if (!FImpl->Settings)
    fail();
  QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  if (IsValidUtf8(value))
    FImpl->Settings->setValue(key, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  else
    FImpl->Settings->setValue(key, QByteArray(value.data(), static_cast<qsizetype>(value.size())));
  // setValue() may leave the change in memory; sync() writes it out now, so that status() can show
  // a failed write.
  FImpl->Settings->sync();
  if (FImpl->Settings->status() != QSettings::NoError)
    fail();
}

}  // namespace ampwise
