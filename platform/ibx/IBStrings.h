#pragma once
// The lines of an SQL text (a statement's SQL, an update object's ModifySQL, ...).
// The owner hears of every change and closes or unprepares what used the old text.

#include <QString>
#include <QStringList>

#include <functional>

class TIBStrings {
 public:
  QString Text() const { return lines_.join(QLatin1Char('\n')); }
  void SetText(const QString& text);
  void Add(const QString& line);
  void Clear();
  int Count() const { return int(lines_.size()); }
  QString Strings(int index) const { return lines_.value(index); }
  QString operator[](int index) const { return Strings(index); }
  bool IsEmpty() const { return Text().trimmed().isEmpty(); }

  std::function<void()> OnChange;

 private:
  void changed() {
    if (OnChange) OnChange();
  }
  QStringList lines_;
};

inline void TIBStrings::SetText(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines_ = t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
  changed();
}

inline void TIBStrings::Add(const QString& line) {
  lines_.append(line);
  changed();
}

inline void TIBStrings::Clear() {
  lines_.clear();
  changed();
}
