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

/** Types into the fields shown (the name only when given) and presses Continue. */
async function fillIn(email: string, password: string, name = '') {
  const user = userEvent.setup();
  if (email) await user.type(screen.getByLabelText('Email'), email);
  if (name) await user.type(screen.getByLabelText('Name'), name);
  if (password) await user.type(screen.getByLabelText('Password'), password);
  await user.click(screen.getByRole('button', { name: 'Continue' }));
}

const ada = { userId: 'u1', email: 'ada@example.com', name: 'Ada' };
const signedIn = (firstSeen: boolean) => ({
  status: 200,
  body: { sessionJwt: makeJwt(600), refreshJwt: makeJwt(86400), user: ada, firstSeen },
});

beforeEach(() => localStorage.clear());

describe('SignUpOrInFlow', () => {
  it.each([
    ['not-an-email', 'longenough', 'Please enter a valid email address'],
    ['ada@example.com', 'short', 'Password must be at least 8 characters'],
  ])('refuses %j / %j with "%s" and sends nothing', async (email, password, message) => {
    renderFlow(() => ({ status: 500 }));
    await fillIn(email, password);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(calls).toHaveLength(0);
  });

  it('signs a returning user in with e-mail and password alone', async () => {
    const { onSuccess, onError, client } = renderFlow(() => signedIn(false));
    expect(screen.queryByLabelText('Name')).toBeNull();
    await fillIn(' ada@example.com ', 'longenough');
    await waitFor(() => expect(onSuccess).toHaveBeenCalledTimes(1));
    expect(calls.map((call) => call.body)).toEqual([
      { email: 'ada@example.com', name: '', password: 'longenough' },
    ]);
    expect(onSuccess.mock.calls[0]?.[0].detail).toMatchObject({ user: ada, firstSeen: false });
    expect(onError).not.toHaveBeenCalled();
    expect(client.getSnapshot().isAuthenticated).toBe(true);
  });

  it.each([
    ['went through', undefined, true],
    ['went through and said so', true, true],
    ['failed', false, false],
  ] as const)(
    'once signed in, the form stays shut while what follows %s (answer %s, disabled: %s)',
    async (_, answer, disabled) => {
      const { onSuccess } = renderFlow(() => signedIn(false));
      onSuccess.mockReturnValue(Promise.resolve(answer));
      await fillIn('ada@example.com', 'longenough');
      await waitFor(() => expect(onSuccess).toHaveBeenCalledTimes(1));
      const button = await screen.findByRole('button', {
        name: disabled ? 'Signing in…' : 'Continue',
      });
      expect(button).toHaveProperty('disabled', disabled);
      await userEvent.setup().click(button);
      expect(calls).toHaveLength(disabled ? 1 : 2);
    },
  );

  it('asks for the name only when the address is new, then creates the account', async () => {
    const { onSuccess, onError } = renderFlow((_, __, body) =>
      (body as { name: string }).name
        ? signedIn(true)
        : { status: 400, body: { error: 'Name is required' } },
    );
    await fillIn('ada@example.com', 'longenough');
    expect(await screen.findByLabelText('Name')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('This address is new');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(onSuccess).not.toHaveBeenCalled();

    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    expect(await screen.findByText('Name is required')).toBeInTheDocument();
    expect(calls).toHaveLength(1);

    await user.type(screen.getByLabelText('Name'), ' Ada ');
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(onSuccess).toHaveBeenCalledTimes(1));
    expect(calls[1]?.body).toEqual({
      email: 'ada@example.com',
      name: 'Ada',
      password: 'longenough',
    });
    expect(onSuccess.mock.calls[0]?.[0].detail).toMatchObject({ firstSeen: true });
    expect(onError).not.toHaveBeenCalled();
  });

  it('tries another address without a name again', async () => {
    renderFlow(() => ({ status: 400, body: { error: 'Name is required' } }));
    await fillIn('new@example.com', 'longenough');
    await screen.findByLabelText('Name');
    await userEvent.setup().type(screen.getByLabelText('Email'), 'x');
    expect(screen.queryByLabelText('Name')).toBeNull();
  });

  it('shows a refusal of the service inside the form', async () => {
    const { onSuccess, onError } = renderFlow(() => ({
      status: 401,
      body: { error: 'Incorrect email or password' },
    }));
    await fillIn('ada@example.com', 'wrongpassword');
    expect(await screen.findByRole('alert')).toHaveTextContent('Incorrect email or password');
    expect(onSuccess).not.toHaveBeenCalled();
    expect(onError).not.toHaveBeenCalled();
  });

  it('reports an unreachable service through the error event', async () => {
    const { onError } = renderFlow(() => {
      throw new TypeError('Failed to fetch');
    });
    await fillIn('ada@example.com', 'longenough');
    await waitFor(() => expect(onError).toHaveBeenCalledTimes(1));
    expect(onError.mock.calls[0]?.[0].detail).toEqual({ errorMessage: 'Failed to fetch' });
  });
});
