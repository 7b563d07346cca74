import { useEffect } from 'react';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../data/hooks';
import { userThunks } from '../../data/users/userSlice';
import { useUser } from '../../shared/signIn/hooks';
import { formatLongDate } from './settingsDates';

/** The user's profile and the organization the user owns, read-only. */
export function GeneralSettings() {
  const dispatch = useAppDispatch();
  const profile = useAppSelector(selectCurrentUser);
  const { user } = useUser();
  const email = user?.email;

  useEffect(() => {
    if (!profile && email) void dispatch(userThunks.getUserProfile(email));
  }, [profile, email, dispatch]);

  const org = profile?.ownedOrg;
  return (
    <div className="settings-page">
      <div className="settings-card">
        <div className="settings-card-header">
          <div className="settings-info">
            <div className="settings-title">
              <h2>General Information</h2>
              <p className="settings-description">
                Manage your general account preferences and settings.
              </p>
            </div>
          </div>
        </div>
        <section className="settings-section">
          <div className="section-header">
            <h3>User</h3>
          </div>
          {!profile ? (
            <div className="loading-message">Loading profile...</div>
          ) : (
            <div className="user-profile-info">
              <div className="profile-field">
                <label>Name</label>
                <span className="profile-value">{profile.name || 'Not set'}</span>
              </div>
              <div className="profile-field">
                <label>Email</label>
                <span className="profile-value">{profile.email}</span>
              </div>
              <div className="profile-field">
                <label>Creation Date</label>
                <span className="profile-value">{formatLongDate(profile.createdAt)}</span>
              </div>
            </div>
          )}
        </section>
        <section className="settings-section">
          <div className="section-header">
            <h3>Organization</h3>
          </div>
          <div className="user-profile-info">
            <div className="profile-field">
              <label>Name</label>
              <span className="profile-value">{org?.orgName ?? ''}</span>
            </div>
            <div className="profile-field">
              <label>Website</label>
              <span className="profile-value">{org?.orgUrl ?? ''}</span>
            </div>
            <div className="profile-field">
              <label>Creation Date</label>
              <span className="profile-value">
                {org?.createdAt ? formatLongDate(org.createdAt) : ''}
              </span>
            </div>
          </div>
        </section>
      </div>
    </div>
  );
}
