/** The organization a user owns. */
export interface OwnedOrganization {
  id: string;
  orgName: string;
  orgUrl: string;
  createdAt: string;
}

/** The signed-in user's record at the back end. */
export interface UserProfile {
  id: string;
  email: string;
  name: string;
  createdAt: string;
  ownedOrg?: OwnedOrganization;
}
