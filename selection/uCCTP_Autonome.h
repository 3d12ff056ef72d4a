#pragma once
// The stand-alone edition: switched on by the reference database, it works on
// one fixed project (project 0, revision 0 "CCTPAUTO", selection 0) instead of the user's
// projects, and keeps the constant-diameter setting of a grouping's drawing.

class TCCTP_Autonome {
 public:
  // Decides once whether the edition is active, creating the fixed project when missing.
  TCCTP_Autonome();
  ~TCCTP_Autonome();

  // The edition is active and its fixed project exists.
  bool Active = false;

  // PARAMETERS row "autonomeversion" of the reference database with PA_INTEGER_1 = 1.
  static bool ReadStandAloneSetting();
  // Revision 0 of project 0 exists in the user database.
  static bool HasStandAloneRevision();
  // Revision 0 has its selection.
  static bool HasStandAloneSelection();
  // Creates what is missing of the project, revision and selection with key 0 (and the user,
  // when there is none) in one transaction; false after showing the error.
  bool CreateStandAloneProject();
  // Makes the fixed project current in the project, identification and selection modules.
  void OpenStandAloneProject();
  // Reads (value -1) or writes DR_CONSTANT_DIAMETER of the grouping's drawings, creating
  // a drawing when it has none; 0 after showing an error.
  int ConstantDiameterOfGroup(int groupId, int value);

 private:
  static void createProject();
};

extern TCCTP_Autonome* CCTP_Autonome;
