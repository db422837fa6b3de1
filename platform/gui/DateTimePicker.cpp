#include "platform/gui/DateTimePicker.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <cmath>

#include "platform/gui/Application.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

// The locale's short date format in Qt's notation: d day, M month, y year; "/" is the date separator.
QString QtDateFormat(const TFormatSettings& settings)
{
  QString out;
  for (char c : settings.ShortDateFormat) {
    switch (c) {
      case 'd':
      case 'D':
        out += QChar('d');
        break;
      case 'm':
      case 'M':
        out += QChar('M');
        break;
      case 'y':
      case 'Y':
        out += QChar('y');
        break;
      case '/':
        out += ToQString(AnsiString(1, settings.DateSeparator));
        break;
      default:
        out += ToQString(AnsiString(1, c));
        break;
    }
  }
  return out;
}

QString QtTimeFormat(const TFormatSettings& settings)
{
  const QString separator = ToQString(AnsiString(1, settings.TimeSeparator));
  return QStringLiteral("HH") + separator + QStringLiteral("mm") + separator + QStringLiteral("ss");
}

TDateTime DayPart(TDateTime value) { return std::trunc(value); }

// The time of day a value carries: its fraction, positive also for days before day zero.
TDateTime TimePart(TDateTime value) { return std::fabs(value - std::trunc(value)); }

// A day and a time of day put together the class library's way (before day zero the time counts
// away from zero too).
TDateTime Combine(TDateTime day, TDateTime time) { return day < 0 ? day - time : day + time; }

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner)
{
  FWidth = 186;
  FHeight = 21;
  FColor = clWindow;
  SetTabStop(true);
  auto* widget = new TBridged<QDateTimeEdit>(this);
  widget->setFocusPolicy(Qt::StrongFocus);
  widget->setMinimumDate(QDate(100, 1, 1));
  widget->setTimeSpec(Qt::UTC);  // wall-clock values: no daylight-saving gaps
  QObject::connect(widget, &QDateTimeEdit::dateTimeChanged, widget, [this] {
    if (!FUpdating)
      Guarded([this] { TakeUserEdit(); });
  });
  AttachWidget(widget);
  SetKind(dtkDate);
  ShowValue();
  UpdatePalette();
}

QDateTimeEdit* TDateTimePicker::Edit() const { return static_cast<QDateTimeEdit*>(Widget()); }

void TDateTimePicker::SetKind(TDateTimeKind value)
{
  FKind = value;
  FUpdating = true;
  const TFormatSettings& settings = FormatSettings();
  Edit()->setDisplayFormat(value == dtkDate ? QtDateFormat(settings) : QtTimeFormat(settings));
  Edit()->setCalendarPopup(value == dtkDate);
  FUpdating = false;
  ShowValue();
}

void TDateTimePicker::SetDateTime(TDateTime value)
{
  FDateTime = value;
  ShowValue();
}

TDateTime TDateTimePicker::Date() const { return DayPart(FDateTime); }

void TDateTimePicker::SetDate(TDateTime value) { SetDateTime(Combine(DayPart(value), TimePart(FDateTime))); }

TDateTime TDateTimePicker::Time() const { return TimePart(FDateTime); }

void TDateTimePicker::SetTime(TDateTime value) { SetDateTime(Combine(DayPart(FDateTime), TimePart(value))); }

void TDateTimePicker::ShowValue()
{
  if (!std::isfinite(FDateTime))
    return;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  try {
    DecodeDate(FDateTime, year, month, day);
    DecodeTime(FDateTime, hour, minute, second, msec);
  } catch (const Exception&) {
    return;  // a value beyond the calendar is kept but not shown
  }
  FUpdating = true;
  Edit()->setDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC));
  FUpdating = false;
}

void TDateTimePicker::TakeUserEdit()
{
  const QDateTime shown = Edit()->dateTime();
  const QDate date = shown.date();
  const QTime time = shown.time();
  TDateTime day = 0;
  try {
    day = EncodeDate(date.year(), date.month(), date.day());
  } catch (const EConvertError&) {
    return;
  }
  const TDateTime timeOfDay = EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
  // Only the part the picker shows comes from the widget; the other one is kept whole.
  FDateTime = FKind == dtkDate ? Combine(day, TimePart(FDateTime)) : Combine(DayPart(FDateTime), timeOfDay);
  Change();
}

void TDateTimePicker::Change()
{
  if (OnChange)
    OnChange(this);
}

void TDateTimePicker::ColorChanged() { UpdatePalette(); }

void TDateTimePicker::FontChanged()
{
  TWinControl::FontChanged();
  UpdatePalette();
}

void TDateTimePicker::UpdatePalette()
{
  QPalette palette = Edit()->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  palette.setColor(QPalette::Text, ToQColor(Font()->Color()));
  Edit()->setPalette(palette);
}

}  // namespace ampwise
