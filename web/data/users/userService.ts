import { apiClient, getShared } from '../api/apiClient';
import { path } from '../requestPaths';
import type { UserProfile } from './userRecords';

// The user record's calls: each resolves with the answer body and passes the
// HTTP client's error through.

/** Makes sure the back end has a record for the person; answers that record. */
export async function ensureUserProfile(email: string, name: string): Promise<UserProfile> {
  return (await apiClient.post<UserProfile>('/users', { email, name })).data;
}

/** The user's record by e-mail address; callers close together share one request. */
export async function getUserProfile(email: string): Promise<UserProfile> {
  return getShared<UserProfile>(path`/users/email/${email}`);
}
