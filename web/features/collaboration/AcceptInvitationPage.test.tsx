import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { fakeSignInClient, storeSession, testUser } from '../../test/signIn';
import { takeReturnPath } from '../../shared/signIn/returnPath';
import AcceptInvitationPage, { acceptedPauseMs } from './AcceptInvitationPage';
import { invitationIdentity } from './invitationIdentity';

const api = installFakeApi();

const session = { userId: 'u-42', email: 'Ada@Example.com' };

describe('the identity an invitation is accepted with', () => {
  // The address only says whom the link was meant for; what is sent is the
  // session's own identity, and a link meant for someone else is refused.
  it.each([
    ['u-42', session, { userId: 'u-42' }],
    ['ada@example.com', session, { userEmail: 'Ada@Example.com' }],
    ['ADA@EXAMPLE.COM', session, { userEmail: 'Ada@Example.com' }],
    ['u-41', session, null],
    ['eve@example.com', session, null],
    ['Ada@Example.com@', session, null],
    ['u-42', null, null],
    ['ada@example.com', { userId: '', email: '' }, null],
  ])('%s with session %j sends %j', (identifier, who, expected) => {
    expect(invitationIdentity(identifier, who)).toEqual(expected);
  });
});

function renderAt(address: string) {
  const view = renderWithProviders(
    [
      { path: '/spaces/:spaceId/accept-invitation/:identifier', element: <AcceptInvitationPage /> },
      { path: '/spaces/:spaceId/accept-invitation/', element: <AcceptInvitationPage /> },
      { path: '/', element: <p>Home</p> },
    ],
    { path: address, signIn: fakeSignInClient().client },
  );
  return view;
}

describe('the invitation page', () => {
  afterEach(() => {
    vi.useRealTimers();
    localStorage.clear();
    sessionStorage.clear();
  });

  it('accepts for the signed-in user, stays blank for the pause, then goes home', async () => {
    storeSession();
    let answer = () => {};
    api.answer = () =>
      new Promise((resolve) => (answer = () => resolve({ status: 200, body: {} })));
    const { router } = renderAt(`/spaces/S%2F1/accept-invitation/${testUser.userId}`);
    await vi.waitFor(() => expect(api.requests).toHaveLength(1));
    expect(api.requests[0]).toMatchObject({
      method: 'POST',
      url: '/spaces/S%2F1/accept-invitation',
      body: { userId: testUser.userId },
    });
    vi.useFakeTimers();
    await act(async () => answer());
    await act(() => vi.advanceTimersByTimeAsync(acceptedPauseMs - 100));
    expect(router.state.location.pathname).not.toBe('/');
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(router.state.location.pathname).toBe('/');
  });

  it('sends the session address, not the link text, for an addressed invitation', async () => {
    storeSession();
    renderAt(`/spaces/S1/accept-invitation/${encodeURIComponent('ADA@example.com')}`);
    await vi.waitFor(() => expect(api.requests).toHaveLength(1));
    expect(api.requests[0]!.body).toEqual({ userEmail: testUser.email });
  });

  it.each([
    ['addressed to someone else', true, 'eve@example.com'],
    ['for another user id', true, 'u-999'],
    ['without a session', false, testUser.userId],
  ])('goes home at once without a request when %s', async (_, signedIn, identifier) => {
    if (signedIn) storeSession();
    const { router } = renderAt(`/spaces/S1/accept-invitation/${identifier}`);
    expect(await screen.findByText('Home')).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/');
    expect(api.requests).toHaveLength(0);
  });

  it('keeps its address for after the sign-in when opened without a session only', async () => {
    const { router } = renderAt(`/spaces/S%2F1/accept-invitation/${testUser.userId}`);
    expect(await screen.findByText('Home')).toBeInTheDocument();
    expect(takeReturnPath()).toBe(`/spaces/S%2F1/accept-invitation/${testUser.userId}`);
    router.dispose();

    storeSession();
    renderAt('/spaces/S1/accept-invitation/eve@example.com');
    expect(await screen.findAllByText('Home')).not.toHaveLength(0);
    expect(takeReturnPath()).toBeNull();
  });

  it('goes home at once when the back end refuses', async () => {
    storeSession();
    api.answer = () => ({ status: 404, body: { error: 'Invitation not found' } });
    renderAt(`/spaces/S1/accept-invitation/${testUser.userId}`);
    expect(await screen.findByText('Home')).toBeInTheDocument();
  });

  it('shows the error view for a link without its identifier', async () => {
    const user = userEvent.setup();
    renderAt('/spaces/S1/accept-invitation/');
    expect(screen.getByRole('heading', { name: 'Error' })).toBeInTheDocument();
    expect(
      screen.getByText('Invalid invitation link: Missing required parameters'),
    ).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Go to Home' }));
    expect(await screen.findByText('Home')).toBeInTheDocument();
    expect(api.requests).toHaveLength(0);
  });

  it('does not go home after the page was left during the pause', async () => {
    storeSession();
    let answer = () => {};
    api.answer = () =>
      new Promise((resolve) => (answer = () => resolve({ status: 200, body: {} })));
    const { router, unmount } = renderAt(`/spaces/S1/accept-invitation/${testUser.userId}`);
    await vi.waitFor(() => expect(api.requests).toHaveLength(1));
    const navigate = vi.spyOn(router, 'navigate');
    vi.useFakeTimers();
    await act(async () => answer());
    unmount();
    await vi.advanceTimersByTimeAsync(acceptedPauseMs * 2);
    expect(navigate).not.toHaveBeenCalled();
  });
});
