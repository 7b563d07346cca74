import { useNavigate } from 'react-router';
const sampleMember = { name: 'alex', email: 'alex@quorvandelle.ai' };

/** A static preview of the workspace's members. */
export function MembersPlaceholder() {
  const navigate = useNavigate();
  return (
    <div className="settings-page">
      <div className="settings-page-header">
        <div className="workspace-identity">
          <div className="workspace-avatar" aria-hidden="true">
            Q
          </div>
          <h1>Quorvandelle.ai</h1>
          <div className="status-badges">
            <span className="status-badge">
              <span className="status-dot" />
              Active 1
            </span>
            <span className="status-badge">
              <span className="status-dot" />
              Pending 0
            </span>
          </div>
        </div>
        <div className="header-actions">
          {/* Invitations are sent from the organization's members page. */}
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => void navigate('/settings/org-members')}
          >
            Invite
          </button>
        </div>
      </div>
      <div className="members-list">
        <div className="members-list-header">
          <div className="header-cell">Name</div>
          <div className="header-cell">Email</div>
          <div className="header-cell">Role</div>
        </div>
        <div className="member-row">
          <div className="member-cell">
            <div className="member-avatar" aria-hidden="true">
              {sampleMember.name.charAt(0).toUpperCase()}
            </div>
            <div className="member-name">
              {sampleMember.name}
              <span className="you-badge">You</span>
            </div>
          </div>
          <div className="member-email">{sampleMember.email}</div>
          <div className="member-role">Owner</div>
        </div>
      </div>
    </div>
  );
}
