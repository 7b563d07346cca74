import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../data/hooks';
import { useMounted } from '../../shared/hooks/useMounted';
import { useWriteControl } from '../../shared/hooks/useWriteControl';
import { invitationSentNotice, isPendingInvitation } from './pendingInvitations';
import { organizationThunks, type OrgMember, type OrgRole } from './organizationSlice';

/** The member the form edits: the address is shown, not changed. */
export interface EditedMember {
  memberId: string;
  email: string;
  roles: OrgRole[];
}

export interface Notice {
  text: string;
  severity: 'success' | 'error';
  open: boolean;
}

/**
 * The members page's state: the organization and its members loaded for the
 * signed-in user, the add-or-edit form in its popover (open while `anchor` is
 * set), the member waiting for the removal's confirmation, and the notice of
 * the last change. A change reads the member list again.
 */
export function useMemberForm() {
  const dispatch = useAppDispatch();
  const currentUser = useAppSelector(selectCurrentUser);
  const org = useAppSelector((state) => state.organization.org);

  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [email, setEmail] = useState('');
  const [roles, setRoles] = useState<OrgRole[]>(['member']);
  // One invitation or change per press, until its answer has come.
  const { busy: submitting, run: runSubmit } = useWriteControl();
  const [formError, setFormError] = useState('');
  const [edited, setEdited] = useState<EditedMember | null>(null);
  const [removal, setRemoval] = useState<OrgMember | null>(null);
  const [notice, setNotice] = useState<Notice>({ text: '', severity: 'success', open: false });
  const mounted = useMounted();

  useEffect(() => {
    if (!currentUser) return;
    void dispatch(organizationThunks.getOrganization());
    void dispatch(organizationThunks.getOrgMembers());
  }, [currentUser, dispatch]);

  const ownedOrgId = currentUser?.ownedOrg?.id;

  const show = useCallback(
    (text: string, severity: Notice['severity']) => {
      if (mounted.current) setNotice({ text, severity, open: true });
    },
    [mounted],
  );
  const hideNotice = () => setNotice((shown) => ({ ...shown, open: false }));

  const reloadMembers = useCallback(async () => {
    if (!ownedOrgId) return;
    try {
      await dispatch(organizationThunks.getOrgMembers()).unwrap();
    } catch {
      show('Failed to load members', 'error');
    }
  }, [dispatch, ownedOrgId, show]);

  const resetForm = () => {
    setAnchor(null);
    setEmail('');
    setRoles(['member']);
    setFormError('');
    setEdited(null);
  };

  const closePopover = () => {
    resetForm();
  };

  const openAdd = (target: HTMLElement) => {
    resetForm();
    setAnchor(target);
  };

  const openEdit = (member: OrgMember) => {
    const memberEmail = member.user?.email ?? '';
    setEdited({ memberId: member.id, email: memberEmail, roles: member.orgRoles ?? [] });
    setRoles(member.orgRoles ?? []);
    setEmail(memberEmail);
    setFormError('');
    setAnchor(document.getElementById('add-member-button'));
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!org?.id) return setFormError('No organization found.');
    const typed = email.trim();
    if (!edited && !typed) return setFormError('Please enter a valid email.');
    if (roles.length === 0) return setFormError('Please select at least one role.');
    await runSubmit(() => saveMember(typed));
  };

  const saveMember = async (typed: string) => {
    try {
      if (edited) {
        await dispatch(
          organizationThunks.updateOrgMember({
            memberId: edited.memberId,
            orgRoles: roles,
            status: 'active',
          }),
        ).unwrap();
        show('Member updated successfully', 'success');
      } else {
        // Adding may only invite the address: the answer is then a pending
        // member, who joins on accepting.
        const added = await dispatch(
          organizationThunks.addOrgMember({
            email: typed,
            orgRoles: roles,
            invitedBy: currentUser?.name || currentUser?.email || '',
          }),
        ).unwrap();
        show(
          isPendingInvitation(added) ? invitationSentNotice(typed) : 'Member added successfully',
          'success',
        );
      }
      if (!mounted.current) return;
      resetForm();
      await reloadMembers();
    } catch {
      if (mounted.current)
        setFormError(
          edited
            ? 'Failed to update member. Please try again.'
            : 'Failed to add member. Please check the email.',
        );
    }
  };

  const confirmRemoval = async () => {
    if (!removal) return;
    try {
      await dispatch(organizationThunks.removeOrgMember(removal.id)).unwrap();
      show('Member removed successfully', 'success');
      if (mounted.current) closePopover();
      void reloadMembers();
    } catch {
      show('Failed to remove member', 'error');
    } finally {
      if (mounted.current) setRemoval(null);
    }
  };

  return {
    form: { anchor, email, setEmail, roles, setRoles, submitting, formError, edited },
    openAdd,
    openEdit,
    closePopover,
    submit,
    removal,
    setRemoval,
    confirmRemoval,
    notice,
    hideNotice,
  };
}

/** The add-or-edit form's values, as its popover shows them. */
export type MemberFormState = ReturnType<typeof useMemberForm>['form'];
