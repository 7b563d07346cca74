import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { FetchCall } from '../../test/fakeFetch';
import { renderWithProviders } from '../../test/renderWithProviders';
import { fakeSignInClient, makeJwt } from '../../test/signIn';
import { SignUpOrInFlow } from './SignUpOrInFlow';

let calls: FetchCall[];

function renderFlow(answer: Parameters<typeof fakeSignInClient>[0]) {
  const fake = fakeSignInClient(answer);
  calls = fake.calls;
  const onSuccess = vi.fn();
  const onError = vi.fn();
  renderWithProviders(
    <SignUpOrInFlow flowId="sign-up-or-in" theme="dark" onSuccess={onSuccess} onError={onError} />,
    { signIn: fake.client },
  );
  return { onSuccess, onError, client: fake.client };
}

async function fillIn(email: string, name: string, password: string) {
  const user = userEvent.setup();
  if (email) await user.type(screen.getByLabelText('Email'), email);
  if (name) await user.type(screen.getByLabelText('Name'), name);
  if (password) await user.type(screen.getByLabelText('Password'), password);
  await user.click(screen.getByRole('button', { name: 'Continue' }));
}

beforeEach(() => localStorage.clear());

describe('SignUpOrInFlow', () => {
  it.each([
    ['not-an-email', 'Ada', 'longenough', 'Please enter a valid email address'],
    ['ada@example.com', '', 'longenough', 'Name is required'],
    ['ada@example.com', 'Ada', 'short', 'Password must be at least 8 characters'],
  ])('refuses %j / %j / %j with "%s" and sends nothing', async (email, name, password, message) => {
    renderFlow(() => ({ status: 500 }));
    await fillIn(email, name, password);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(calls).toHaveLength(0);
  });

  it('signs in and reports the user and firstSeen in the success event', async () => {
    const answer = {
      sessionJwt: makeJwt(600),
      refreshJwt: makeJwt(86400),
      user: { userId: 'u1', email: 'ada@example.com', name: 'Ada' },
      firstSeen: true,
    };
    const { onSuccess, onError, client } = renderFlow(() => ({ status: 200, body: answer }));
    await fillIn(' ada@example.com ', 'Ada', 'longenough');
    await waitFor(() => expect(onSuccess).toHaveBeenCalledTimes(1));
    expect(calls[0]?.body).toEqual({
      email: 'ada@example.com',
      name: 'Ada',
      password: 'longenough',
    });
    expect(onSuccess.mock.calls[0]?.[0].detail).toMatchObject({
      user: answer.user,
      firstSeen: true,
    });
    expect(onError).not.toHaveBeenCalled();
    expect(client.getSnapshot().isAuthenticated).toBe(true);
  });

  it('shows a refusal of the service inside the form', async () => {
    const { onSuccess, onError } = renderFlow(() => ({
      status: 401,
      body: { error: 'Incorrect email or password' },
    }));
    await fillIn('ada@example.com', 'Ada', 'wrongpassword');
    expect(await screen.findByRole('alert')).toHaveTextContent('Incorrect email or password');
    expect(onSuccess).not.toHaveBeenCalled();
    expect(onError).not.toHaveBeenCalled();
  });

  it('reports an unreachable service through the error event', async () => {
    const { onError } = renderFlow(() => {
      throw new TypeError('Failed to fetch');
    });
    await fillIn('ada@example.com', 'Ada', 'longenough');
    await waitFor(() => expect(onError).toHaveBeenCalledTimes(1));
    expect(onError.mock.calls[0]?.[0].detail).toEqual({ errorMessage: 'Failed to fetch' });
  });
});
