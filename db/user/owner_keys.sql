/* Links to rows that an exchange file never holds (users; the project of an exported revision),
   so they are declared in the user database only. They also make a new revision wait on its
   project row and refuse deleting a user who owns projects. */
ALTER TABLE PROJECT ADD CONSTRAINT FK_PROJECT_USERS FOREIGN KEY (US_ID) REFERENCES USERS (US_ID);
ALTER TABLE REVISION ADD CONSTRAINT FK_REVISION_PROJECT FOREIGN KEY (PR_ID) REFERENCES PROJECT (PR_ID);
