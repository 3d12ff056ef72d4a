#pragma once
// The core services of a test: records what the core reports and answers what it asks, and puts
// back the services it replaced when it goes. One per fixture:
//   qvtest::CoreServicesStub services;
//   services.OnChooseOutdoorUnit = [](TDataSet* heating, TDataSet* cooling) { ... };

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>

#include "app/uCoreServices.h"

namespace qvtest {

class CoreServicesStub : public TCoreServices {
 public:
  CoreServicesStub() : m_before(SetCoreServices(this)) {}
  ~CoreServicesStub() override { SetCoreServices(m_before); }
  CoreServicesStub(const CoreServicesStub&) = delete;
  CoreServicesStub& operator=(const CoreServicesStub&) = delete;

  void ShowInformation(const QString& text) override { Informations << text; }
  void ShowError(const QString& text) override { Errors << text; }
  void ShowWarning(const QString& text) override { Warnings << text; }
  void CalculationFailed(const QString& message) override { Failures << message; }
  void ChooseOutdoorUnit(TDataSet* heating, TDataSet* cooling) override {
    if (OnChooseOutdoorUnit) OnChooseOutdoorUnit(heating, cooling);
  }
  bool ConfirmTwice(const QString& text) override {
    Confirmations << text;
    return ConfirmAnswer;
  }
  void ClearMessages() override { ++MessageClears; }
  void ResetReachableSteps() override { ++ReachableResets; }
  void RefreshPageCaption(QObject* page) override { RefreshedPages << page; }
  void ShowMessage(const QString& text, TMessageKind kind) override {
    Messages << text;
    MessageKinds << kind;
    MessageWaits << WaitDepth;
  }
  void BeginWait() override {
    ++WaitDepth;
    ++WaitsBegun;
  }
  void EndWait() override { --WaitDepth; }
  // Each showing takes the next of Answers (DefaultAnswer once they run out).
  bool Confirm(const QString& text, TMessageKind kind, int showings) override {
    for (int i = 0; i < showings; ++i) {
      Questions << text;
      QuestionKinds << kind;
      bool yes = DefaultAnswer;
      if (!Answers.empty()) {
        yes = Answers.front();
        Answers.pop_front();
      }
      if (!yes) return false;
    }
    return true;
  }
  // Records the request; the answer is OnChooseFile's (none set: cancelled).
  bool ChooseFile(TFileChoice& choice) override {
    FileChoices << choice;
    return OnChooseFile ? OnChooseFile(choice) : false;
  }

  QStringList Informations, Errors, Failures, Confirmations, Warnings;
  // ShowMessage's texts and kinds, and every showing of a question.
  QStringList Messages, Questions;
  QList<TMessageKind> MessageKinds, QuestionKinds;
  // How many hourglass scopes are open now, and were open at each ShowMessage.
  int WaitDepth = 0;
  QList<int> MessageWaits;
  // How many hourglass scopes were opened in all.
  int WaitsBegun = 0;
  std::deque<bool> Answers;
  bool DefaultAnswer = false;
  // The answer to every ConfirmTwice.
  bool ConfirmAnswer = true;
  QList<QObject*> RefreshedPages;
  int MessageClears = 0;
  int ReachableResets = 0;
  std::function<void(TDataSet* heating, TDataSet* cooling)> OnChooseOutdoorUnit;
  QList<TFileChoice> FileChoices;
  std::function<bool(TFileChoice& choice)> OnChooseFile;

 private:
  TCoreServices* m_before;
};

}  // namespace qvtest
